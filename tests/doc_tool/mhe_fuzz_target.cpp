// The user-fluid reader's fuzz entry point: any bytes as the coefficient
// lines of an .MHE file (its first line, the name, is always "FuzzFluid"),
// registered as a user substance and used by property calls of every kind,
// each in a problem of its own with a bounded solve.
#include "fuzz_support.h"

#include "properties/substance_table.h"
#include "runtime/error_state.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace kav;
    fuzz::InitializeOnce();
    const fuzz::InSandbox inSandbox;
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // The name line of the input (if any) gives way to a name equations can use.
    if (const auto end = bytes.find('\n'); end != std::string_view::npos)
        bytes.remove_prefix(end + 1);
    fuzz::ClearSandbox();
    const std::string path =
        fuzz::WriteSandboxFile("fuzz.MHE", "FuzzFluid|a fluid of the fuzzer\r\n" + std::string(bytes));
    // The same row every time: registering it again clears what was read of
    // the last file.
    SubstanceCount = kBuiltinSubstanceCount;
    ErrorNumber = 0;
    AddUserSubstance(path);
    if (ErrorNumber != 0)
        return 0;
    static const char* const kCalls[] = {
        "M = MolarMass(FuzzFluid)\nTc = T_crit(FuzzFluid)\nPc = P_crit(FuzzFluid)\nvc = v_crit(FuzzFluid)",
        "P = Pressure(FuzzFluid, T=25, x=0.5)",
        "T = Temperature(FuzzFluid, P=300, x=0)",
        "h = Enthalpy(FuzzFluid, T=25, P=300)",
        "s = Entropy(FuzzFluid, T=25, x=1)",
        "u = IntEnergy(FuzzFluid, T=60, P=100)",
        "v = Volume(FuzzFluid, T=25, P=300)",
        "rho = Density(FuzzFluid, P=300, h=250)",
        "x = Quality(FuzzFluid, T=25, h=200)",
        "T = Temperature(FuzzFluid, h=250, s=1.0)",
        "T = Temperature(FuzzFluid, P=300, s=1.2)",
        "c = SpecHeat(FuzzFluid, T=25, P=300)",
        "mu = Viscosity(FuzzFluid, T=25, P=300)",
        "k = Conductivity(FuzzFluid, T=-10, x=1)",
        "Pr = Prandtl(FuzzFluid, T=25, P=300)",
        "g = IsentropicIndex(FuzzFluid, T=25, P=300)",
        "sigma = SurfaceTension(FuzzFluid, T=25)",
        "b = VolExpCoef(FuzzFluid, T=25, P=300)",
    };
    for (const char* call : kCalls) {
        fuzz::FreshProblem(50, 1000);
        fuzz::Solve(call);
    }
    ErrorNumber = 0;
    return 0;
}
