#include "properties/helmholtz/helmholtz_fluids.h"

#include "properties/helmholtz/nitrogen.h"
#include "properties/helmholtz/steam_iapws.h"
#include "properties/substance_factory.h"

#include <new>

namespace kav {

namespace {

template <class Fluid>
TSubstance* Make(std::int32_t)
{
    return new (std::nothrow) Fluid();
}

} // namespace

void RegisterHelmholtzFluids()
{
    RegisterSubstanceClass("THelmholtzNitrogen", Make<THelmholtzNitrogen>);
    RegisterSubstanceClass("THelmholtzSteam", Make<THelmholtzSteam>);
}

} // namespace kav
