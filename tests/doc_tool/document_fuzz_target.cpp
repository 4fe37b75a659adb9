// The document reader's fuzz entry point: any bytes, read as a document (and
// as an export file when they look like one), in a fresh problem each time.
#include "compiler/compiled_code.h"
#include "compiler/problem_model.h"
#include "compiler/problem_reset.h"
#include "documents/document_file.h"
#include "documents/document_io.h"
#include "platform/headless/headless.h"
#include "shell/engine_parts.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

void InitializeOnce()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    static kav::platform::HeadlessMessages messages;
    static kav::platform::HeadlessHost host;
    static kav::platform::HeadlessKeyboard keyboard;
    static kav::platform::MemoryClipboard clipboard;
    static kav::platform::MemoryEditor editor;
    kav::platform::Services& s = kav::platform::Current();
    s.messages = &messages;
    s.host = &host;
    s.keyboard = &keyboard;
    s.clipboard = &clipboard;
    s.editor = &editor;
    kav::InitializeSeparators('.');
    kav::InstallEngineParts();
    if (!kav::MainModule)
        kav::NewModule();
    // The Modules of the last document hang from a global list that static
    // destruction frees before the leak check at exit: let them go first.
    std::atexit([] { kav::DisposeProblemModel(); });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    InitializeOnce();
    const std::vector<std::uint8_t> bytes(data, data + size);
    kav::ResetForNewProblem();
    // A folder that holds nothing: pictures named by old documents are not found.
    kav::ReadDocumentBytes(false, "/nonexistent-kav-fuzz/fuzz.kav", bytes);
    if (size > 1 && data[0] == '-') {
        kav::ResetForNewProblem();
        kav::ReadDocumentBytes(false, "/nonexistent-kav-fuzz/fuzz.xpt", bytes);
    }
    return 0;
}
