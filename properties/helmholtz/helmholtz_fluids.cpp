#include "properties/helmholtz/helmholtz_fluids.h"

#include "properties/helmholtz/carbon_dioxide.h"
#include "properties/helmholtz/group1.h"
#include "properties/helmholtz/group2.h"
#include "properties/helmholtz/hydrocarbons.h"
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
    RegisterSubstanceClass("THelmholtzAmmonia", Make<THelmholtzAmmonia>);
    RegisterSubstanceClass("THelmholtzMethane", Make<THelmholtzMethane>);
    RegisterSubstanceClass("THelmholtzHelium", Make<THelmholtzHelium>);
    RegisterSubstanceClass("THelmholtzNitrogen", Make<THelmholtzNitrogen>);
    RegisterSubstanceClass("THelmholtzCO2", Make<THelmholtzCO2>);
    RegisterSubstanceClass("THelmholtzArgon", Make<THelmholtzArgon>);
    RegisterSubstanceClass("THelmholtzOxygen", Make<THelmholtzOxygen>);
    RegisterSubstanceClass("THelmholtzSteam", Make<THelmholtzSteam>);
    RegisterSubstanceClass("THelmholtzButane", Make<THelmholtzButane>);
    RegisterSubstanceClass("THelmholtzIsobutane", Make<THelmholtzIsobutane>);
    RegisterSubstanceClass("THelmholtzPropane", Make<THelmholtzPropane>);
    RegisterSubstanceClass("THelmholtzEthane", Make<THelmholtzEthane>);
    RegisterSubstanceClass("THelmholtzR134a", Make<THelmholtzR134a>);
    RegisterSubstanceClass("THelmholtzR22", Make<THelmholtzR22>);
    RegisterSubstanceClass("THelmholtzR32", Make<THelmholtzR32>);
    RegisterSubstanceClass("THelmholtzR152a", Make<THelmholtzR152a>);
    RegisterSubstanceClass("THelmholtzNeon", Make<THelmholtzNeon>);
    RegisterSubstanceClass("THelmholtzIsopentane", Make<THelmholtzIsopentane>);
    RegisterSubstanceClass("THelmholtzEthylene", Make<THelmholtzEthylene>);
    RegisterSubstanceClass("THelmholtzPropylene", Make<THelmholtzPropylene>);
    RegisterSubstanceClass("THelmholtzRC318", Make<THelmholtzRC318>);
    RegisterSubstanceClass("THelmholtzMethanol", Make<THelmholtzMethanol>);
    RegisterSubstanceClass("THelmholtzPentane", Make<THelmholtzPentane>);
    RegisterSubstanceClass("THelmholtzR23", Make<THelmholtzR23>);
}

} // namespace kav
