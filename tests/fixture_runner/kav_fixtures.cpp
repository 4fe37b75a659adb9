// kav_fixtures PATH...: solves each end-to-end fixture (an equation text with
// an {expect ...} block, or a document whose equations carry one) in a fresh
// problem with the shipped defaults, as the Solve command does, with every
// question answered No and the warnings
// collected; prints "PASS name" or "FAIL name: reason" for each, then
// "N passed, N failed", and exits non-zero when any failed.
//
// "units x = 'text'" holds when the variable shows those units after the
// solve, "warning 'text'" when a collected warning holds the text. Companion
// user substance files (.IDG, .MHE) are loaded before the solve.
//
// The user library is loaded as the program's start-up loads it, with the
// folder that $KAV_USER_LIBRARY names as the user library folder (ctest names
// the example libraries of external routines).
//
// "error N" holds when the solve ends with error N, or when it asked message
// N on its way (message 57 answered No ends with 58; message 54 and the
// summary with message 47 end without an error).
#include "fixture.h"
#include "fixture_solve.h"

#include "compiler/check_solve.h"
#include "compiler/compiled_code.h"
#include "compiler/compiler_state.h"
#include "compiler/problem_model.h"
#include "compiler/problem_reset.h"
#include "compiler/variable_table.h"
#include "documents/document_file.h"
#include "documents/document_io.h"
#include "evaluator/external_routines.h"
#include "evaluator/warnings.h"
#include "platform/headless/headless.h"
#include "properties/substance_table.h"
#include "runtime/arithmetic.h"
#include "runtime/error_state.h"
#include "runtime/files.h"
#include "runtime/heap_pages.h"
#include "runtime/number_text.h"
#include "runtime/string_values.h"
#include "settings/preferences.h"
#include "settings/shell_state.h"
#include "shell/engine_parts.h"
#include "solver/solver_state.h"
#include "solver/tolerances.h"
#include "variables/default_var_info.h"
#include "variables/unit_system.h"
#include "variables/units.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using kav::fixtures::Fixture;

struct Box {
    std::string text;
    int kind = 0;
};

std::vector<Box> shownBoxes;

bool ReadFile(const fs::path& path, std::string& text)
{
    // One read into a string of the file's size: a fixture can be a
    // problem of 10,000 lines, and streaming it copies it several times.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return false;
    const std::streamoff size = in.tellg();
    if (size < 0)
        return false;
    text.resize(static_cast<std::size_t>(size));
    in.seekg(0);
    return static_cast<bool>(in.read(text.data(), size)) || size == 0;
}

std::string FormatValue(long double v)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.12Lg", v);
    return buffer;
}

bool AskedMessage(int number)
{
    const std::string text = kav::LoadMessageText(number);
    if (text.empty())
        return false;
    for (const Box& b : shownBoxes)
        if (b.text.find(text) != std::string::npos)
            return true;
    return false;
}

std::string LastBoxText()
{
    return shownBoxes.empty() ? std::string() : shownBoxes.back().text;
}

bool IsDocument(const fs::path& path)
{
    std::string ext = path.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext == ".kav";
}

// Runs one fixture; empty reason when it passed.
std::string RunFixture(const fs::path& path)
{
    using namespace kav;
    const bool document = IsDocument(path);
    std::string raw;
    Fixture f;
    if (document) {
        // A document opens through the document reader with the variable
        // information it carries; its equations hold the expectations.
        kav::fixtures::FreshProblem(path.parent_path());
        shownBoxes.clear();
        ReadDocument(false, path.string());
        if (LastDocumentMessage != 0)
            return "the document was refused with message " + std::to_string(LastDocumentMessage) + ": " +
                   LastBoxText();
        raw = platform::Current().editor->Text();
    } else if (!ReadFile(path, raw)) {
        return "cannot read the file";
    }
    f = kav::fixtures::ParseFixture(raw);
    if (!f.parseError.empty())
        return f.parseError;
    for (const std::string& companion : f.files)
        if (!fs::exists(path.parent_path() / companion))
            return "companion file " + companion + " is missing";

    std::string reason;
    if (!kav::fixtures::LoadCompanionSubstances(path.parent_path(), f.files, reason))
        return reason;

    if (!document)
        kav::fixtures::FreshProblem(path.parent_path());
    shownBoxes.clear();
    if (!kav::fixtures::ApplyPresets(f, reason))
        return reason;
    // What the solve no longer needs goes before it: a large problem's
    // guesses would otherwise stay beside the problem's own copy.
    f.presets.clear();
    f.presets.shrink_to_fit();
    ErrorTextWords = 0;
    kav::fixtures::SolveAsTheCommandDoes(std::move(raw));
    const int error = ErrorNumber;

    if (f.expectError) {
        // A numbered message said with more (the guesses it arose at) is
        // still that message.
        const bool worded = error == 100 && ErrorTextWords == f.errorNumber;
        if (error == f.errorNumber || worded || AskedMessage(f.errorNumber))
            return {};
        return "expected error " + std::to_string(f.errorNumber) + ", got " + std::to_string(error) +
               (shownBoxes.empty() ? std::string() : " (last message: " + LastBoxText() + ")");
    }
    if (error > 0)
        return "error " + std::to_string(error) + ": " + LastBoxText();
    if (!LastSolveSucceeded)
        return "the solve did not succeed" + (shownBoxes.empty() ? std::string() : " (" + LastBoxText() + ")");
    CurrentModule = MainModule;
    for (const auto& e : f.values) {
        const int n = FindVariableByName(e.name);
        const TVariableRec* v = MainModule->Variable(n);
        if (!v)
            return "no variable " + e.name;
        if (e.isString) {
            const std::string text = GetStringValue(RoundToInt64(v->value));
            if (text != e.text)
                return e.name + " = '" + text + "', expected '" + e.text + "'";
            continue;
        }
        if (!kav::fixtures::Matches(v->value, e.value, e.tolerance))
            return e.name + " = " + FormatValue(v->value) + ", expected " + FormatValue(e.value);
    }
    for (const auto& u : f.units) {
        const TVariableRec* v = MainModule->Variable(FindVariableByName(u.name));
        if (!v)
            return "no variable " + u.name;
        if (v->units != u.units)
            return "units of " + u.name + " are '" + v->units + "', expected '" + u.units + "'";
    }
    for (const std::string& w : f.warnings) {
        bool found = false;
        for (const std::string& line : Warnings.lines)
            found = found || line.find(w) != std::string::npos;
        if (!found)
            return "no warning holds '" + w + "' (" + std::to_string(Warnings.lines.size()) + " collected)";
    }
    return {};
}

void CollectFixtures(const fs::path& path, std::vector<fs::path>& out)
{
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(path, ec)) {
            std::string ext = entry.path().extension().string();
            std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
            if (entry.is_regular_file() && (ext == ".txt" || ext == ".kav"))
                found.push_back(entry.path());
        }
        std::sort(found.begin(), found.end());
        out.insert(out.end(), found.begin(), found.end());
    } else {
        out.push_back(path);
    }
}

} // namespace

int main(int argc, char** argv)
{
    using namespace kav;
    UseLargePagesForTheHeap();
    if (argc < 2) {
        std::fprintf(stderr, "usage: kav_fixtures PATH...\n");
        return 2;
    }
    platform::HeadlessMessages messages;
    messages.sink = [](const std::string& text, int kind) { shownBoxes.push_back({text, kind}); };
    platform::HeadlessHost host;
    platform::SystemClock clock;
    platform::HeadlessKeyboard keyboard;
    platform::StandardRandom random;
    random.Seed(20240601);
    platform::MemoryClipboard clipboard;
    platform::MemoryEditor editor;
    platform::ScopedServices scope(
        platform::Services{&messages, &host, &clock, &keyboard, &random, &clipboard, &editor, nullptr});

    InitializeSeparators('.');
    kav::InstallEngineParts();
    if (!MainModule)
        NewModule();
    if (const char* library = std::getenv("KAV_USER_LIBRARY"); library && *library)
        FolderList = {"", library, ""};
    ReadExternalLibraries();

    std::vector<fs::path> fixtures;
    for (int i = 1; i < argc; ++i)
        CollectFixtures(argv[i], fixtures);

    int passed = 0, failed = 0;
    for (const fs::path& path : fixtures) {
        random.Seed(20240601);
        const std::string reason = RunFixture(path);
        const std::string name = path.filename().string();
        if (reason.empty()) {
            ++passed;
            std::printf("PASS %s\n", name.c_str());
        } else {
            ++failed;
            std::printf("FAIL %s: %s\n", name.c_str(), reason.c_str());
        }
        std::fflush(stdout);
    }
    ResetForNewProblem();
    DisposeProblemModel();
    UnloadExternalLibraries();
    FreeUnitTable();
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
