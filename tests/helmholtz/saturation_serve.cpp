// The saturated states of the program's ancillary equations, served to
// tools/helmholtz_reference.py, which measures them against each type's own
// phase equilibrium (saturation, saturation-rows). Not a test: it reads
// lines "row T" (substance row, K) from the standard input and answers each
// with a line "SAT Psat rho' rho''" (kPa, kg/m3), until the input ends.
#include "properties/helmholtz/helmholtz_fluid.h"
#include "properties/helmholtz/helmholtz_fluids.h"
#include "properties/substance_factory.h"
#include "runtime/error_state.h"

#include <cfenv>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

int main()
{
    using namespace kav;
    RegisterHelmholtzFluids();
    std::map<std::int32_t, std::unique_ptr<THelmholtzFluid>> fluids;
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::int32_t row = 0;
        long double T = 0;
        if (!(in >> row >> T))
            continue;
        auto& f = fluids[row];
        if (!f) {
            TSubstance* s = CreateSubstanceObject(row);
            f.reset(dynamic_cast<THelmholtzFluid*>(s));
            if (!f)
                delete s;
        }
        ErrorNumber = 0;
        const real P = f ? f->SatPressure(T) : 0, rhoL = f ? f->SatLiquidDensity(T) : 0,
                   rhoV = f ? f->SatVaporDensity(T) : 0;
        std::feclearexcept(FE_ALL_EXCEPT);
        ErrorNumber = 0;
        std::printf("SAT %.21Lg %.21Lg %.21Lg\n", P, rhoL, rhoV);
        std::fflush(stdout);
    }
    return 0;
}
