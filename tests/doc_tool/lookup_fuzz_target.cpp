// The lookup-file readers' fuzz entry point. The first byte chooses the form
// (bits 0-1: .LKT, .TXT, .CSV or another text extension) and the program's
// decimal separator (bit 2: a comma); the rest is the file. It is read as
// equations read it, into the Lookup Table window, written back in its own
// form and read again, and used by an equation.
#include "fuzz_support.h"

#include "compiler/compiled_code.h"
#include "evaluator/lookup_files.h"
#include "runtime/error_state.h"
#include "runtime/string_values.h"
#include "tables/lookup_file_format.h"
#include "tables/lookup_tables.h"
#include "tables/table_model.h"

#include <cstdint>
#include <string>

namespace {

// A table that says more than it holds is a fault of the reader.
void Check(bool ok, const kav::LookupTableData& t)
{
    if (!ok)
        return;
    if (t.rows < 0 || t.columns < 0 || static_cast<std::size_t>(t.columns) != t.columnList.size())
        __builtin_trap();
    for (const kav::TLookupFileColumnRec& c : t.columnList)
        if (c.values.size() > static_cast<std::size_t>(t.rows))
            __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace kav;
    fuzz::InitializeOnce();
    const fuzz::InSandbox inSandbox;
    if (size < 1)
        return 0;
    static const char* const kExtensions[] = {".lkt", ".txt", ".csv", ".dat"};
    const std::string extension = kExtensions[data[0] & 3];
    InitializeSeparators((data[0] & 4) != 0 ? ',' : '.');
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    fuzz::ClearSandbox();
    fuzz::FreshProblem(50, 2000);
    const std::string path = fuzz::WriteSandboxFile("f" + extension, bytes);

    // As equations read it.
    LookupTableData table;
    ErrorNumber = 0;
    Check(extension == ".lkt" ? ReadLookupBinaryFile(path, table) : ReadLookupTextFile(path, table), table);

    // Into the window, out again in the same form, and back.
    ErrorNumber = 0;
    DisposeAll(tkLookup);
    if (ReadLookupFile(path) == 0 && ErrorNumber == 0 && TableWindowOf(tkLookup)) {
        const std::string back = (fuzz::Sandbox() / ("back" + extension)).string();
        if (WriteLookupFile(back)) {
            DisposeAll(tkLookup);
            ErrorNumber = 0;
            ReadLookupFile(back);
            LookupTableData again;
            ErrorNumber = 0;
            Check(extension == ".lkt" ? ReadLookupBinaryFile(back, again) : ReadLookupTextFile(back, again), again);
        }
    }
    DisposeAll(tkLookup);

    // Used by equations.
    fuzz::Solve("n = NLookupRows('f" + extension + "')\ny = Lookup('f" + extension + "', 1, 1)\n");
    ErrorNumber = 0;
    fuzz::FreshProblem(50, 2000);
    InitializeSeparators('.');
    return 0;
}
