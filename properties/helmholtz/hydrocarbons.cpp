#include "properties/helmholtz/hydrocarbons.h"

#include "properties/helmholtz/group1.h"
#include "runtime/error_state.h"

#include <cmath>
#include <map>
#include <stdexcept>
#include <string>

namespace kav {

namespace {

const char kButane[] = "n_butane_younglove_ely_1987.tsv";
const char kIsobutane[] = "isobutane_younglove_ely_1987.tsv";
const char kPropane[] = "propane_younglove_ely_1987.tsv";

void Fill(const CoefficientTable& table, const char* name, real* to, std::size_t count)
{
    const std::vector<real> v = NamedValues(table, name);
    if (v.size() != count)
        throw std::logic_error("table " + table.name + ": " + name + " needs " + std::to_string(count) + " values");
    for (std::size_t i = 0; i < count; ++i)
        to[i] = v[i];
}

} // namespace

THelmholtzHydrocarbon THelmholtzHydrocarbon::FromFile(const CoefficientFile& file)
{
    THelmholtzHydrocarbon h;
    const CoefficientTable& block = file.Table("hydrocarbon");
    h.TripleTemperature = NamedValue(block, "TripleTemperature");
    h.TriplePressure = NamedValue(block, "TriplePressure");
    h.TripleLiquidDensity = NamedValue(block, "TripleLiquidDensity");
    h.TripleVaporDensity = NamedValue(block, "TripleVaporDensity");
    h.Transport = HydrocarbonTransportFromTable(block);
    const CoefficientTable& anc = file.Table("ancillary");
    Fill(anc, "VaporPressureCoefs", h.VaporPressureCoefs, 5);
    h.VaporPressureExponent = NamedValue(anc, "VaporPressureExponent");
    Fill(anc, "VaporDensityCoefs", h.VaporDensityCoefs, 6);
    h.VaporDensityExponent = NamedValue(anc, "VaporDensityExponent");
    Fill(anc, "LiquidDensityCoefs", h.LiquidDensityCoefs, 7);
    return h;
}

void THelmholtzHydrocarbonFluid::Load(const char* fileName)
{
    static std::map<std::string, THelmholtzHydrocarbon, std::less<>> blocks;
    auto found = blocks.find(fileName);
    if (found == blocks.end())
        found = blocks.emplace(fileName, THelmholtzHydrocarbon::FromFile(CoefficientFile::Shipped(fileName))).first;
    UseEquation(LoadEquation(fileName));
    Hydrocarbon = found->second;
}

real THelmholtzHydrocarbonFluid::SatPressure(real T)
{
    if (T == 0) {
        ErrorNumber = 4;
        return -999;
    }
    return THelmholtzTableFluid::SatPressure(T);
}

real THelmholtzHydrocarbonFluid::ComputeSatPressure(real T)
{
    const THelmholtzHydrocarbon& h = Hydrocarbon;
    const real* E = h.VaporPressureCoefs;
    const real theta = (1 - h.TripleTemperature / T) / (1 - h.TripleTemperature / Tc);
    const real lnP = std::log(h.TriplePressure) + E[0] * theta + E[1] * CalcIntPower(2, theta) +
                     E[2] * CalcIntPower(3, theta) + E[3] * CalcIntPower(4, theta) +
                     E[4] * theta * CalcPower(1 - theta, h.VaporPressureExponent);
    return 1000 * std::exp(lnP);
}

real THelmholtzHydrocarbonFluid::ComputeSatVaporDensity(real T)
{
    const THelmholtzHydrocarbon& h = Hydrocarbon;
    const real* V = h.VaporDensityCoefs;
    const real x = (Tc - T) / (Tc - h.TripleTemperature);
    const real rhoc = 1 / (vc * M);
    const real S = V[1] * CalcPower(x, h.VaporDensityExponent) + V[0] * (Tc / T) * x + V[2] * x +
                   V[3] * CalcPower(x, 4.0L / 3) + V[4] * CalcPower(x, 5.0L / 3) + V[5] * x * x;
    const real lnRho = std::log(rhoc) - std::log(rhoc / h.TripleVaporDensity) * S;
    return std::exp(lnRho) * M;
}

// At and above Tc (x <= 0) the equation has no value (ln x, 1/x); its limit
// there is the critical density.
real THelmholtzHydrocarbonFluid::ComputeSatLiquidDensity(real T)
{
    const THelmholtzHydrocarbon& h = Hydrocarbon;
    const real* L = h.LiquidDensityCoefs;
    const real x = (Tc - T) / (Tc - h.TripleTemperature);
    const real rhoc = 1 / (vc * M);
    if (x <= 0)
        return rhoc * M;
    const real S = L[0] * std::log(x) + L[1] * (1 - 1 / x) + L[2] * (1 - CalcPower(x, -2.0L / 3)) +
                   L[3] * (1 - CalcPower(x, -1.0L / 3)) + L[4] * (1 - CalcPower(x, 1.0L / 3)) +
                   L[5] * (1 - CalcPower(x, 2.0L / 3)) + L[6] * (1 - x);
    return (rhoc + std::exp(S) * (h.TripleLiquidDensity - rhoc)) * M;
}

real THelmholtzHydrocarbonFluid::Viscosity(TPropertyArgs& a)
{
    return HydrocarbonViscosity(*this, Hydrocarbon.Transport, a);
}

real THelmholtzHydrocarbonFluid::Conductivity(TPropertyArgs& a)
{
    return HydrocarbonConductivity(*this, Hydrocarbon.Transport, a);
}

THelmholtzButane::THelmholtzButane()
{
    Load(kButane);
    FluidId = 54;
    PlotTmin = 200;
    PlotTmax = 500;
    SigmaTmin = 134.9L;
    SigmaTmax = 425.16L;
    Sigma[0] = 0.0550822L;
    Sigma[1] = -0.0025019L;
    Sigma[2] = -0.0037758L;
    SigmaExp[0] = 1.25L;
    SigmaExp[1] = 2.25L;
    SigmaExp[2] = 3.25L;
    R = 8.31434L;
    Tc = 425.16L;
    Pc = 3796;
    vc = 1 / (3.92L * 58.125L);
    M = 58.125L;
    Tmin = 134.86L;
    Tmax = 500;
    Pmax = 70000;
}

THelmholtzIsobutane::THelmholtzIsobutane()
{
    Load(kIsobutane);
    FluidId = 53;
    PlotTmin = 200;
    PlotTmax = 500;
    SigmaTmin = 113.54L;
    SigmaTmax = 408.0L;
    Sigma[0] = 0.0500587L;
    Sigma[1] = 0.0040246L;
    Sigma[2] = -0.00334L;
    SigmaExp[0] = 1.25L;
    SigmaExp[1] = 2.25L;
    SigmaExp[2] = 3.25L;
    R = 8.31434L;
    Tc = 407.85L;
    Pc = 3640;
    vc = 1 / (3.86L * 58.125L);
    M = 58.125L;
    Tmin = 113.55L;
    Tmax = 600;
    Pmax = 35000;
}

THelmholtzPropane::THelmholtzPropane()
{
    Load(kPropane);
    FluidId = 52;
    PlotTmin = 200;
    PlotTmax = 500;
    SigmaTmin = 86.0L;
    SigmaTmax = 369.8L;
    Sigma[0] = 0.0551756L;
    Sigma[1] = -0.00786L;
    Sigma[2] = 0.0021428L;
    SigmaExp[0] = 1.25L;
    SigmaExp[1] = 2.25L;
    SigmaExp[2] = 3.25L;
    R = 8.31434L;
    Tc = 369.85L;
    Pc = 4247.66L;
    vc = 1 / (5.0L * 44.098L);
    M = 44.098L;
    Tmin = 85.47L;
    Tmax = 600;
    Pmax = 100000;
}

} // namespace kav
