// The equations' fuzz entry point: any bytes as the text of the Equations
// window, compiled and solved as the Solve command does, property calls and
// all, with at most 100 Newton iterations and Escape pressed after two
// seconds. Texts that name files to write or to read besides the equations
// ($Export, $SaveLookup, $INCLUDE, $OpenLookup, $Import) are left alone: the
// lookup-file and document entry points read files.
#include "fuzz_support.h"

#include "runtime/error_state.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace kav;
    fuzz::InitializeOnce();
    const fuzz::InSandbox inSandbox;
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string upper = text;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    for (const char* word : {"EXPORT", "SAVELOOKUP", "INCLUDE", "OPENLOOKUP", "IMPORT"})
        if (upper.find(word) != std::string::npos)
            return 0;
    fuzz::ClearSandbox();
    fuzz::FreshProblem(100, 2000);
    fuzz::Solve(text);
    ErrorNumber = 0;
    return 0;
}
