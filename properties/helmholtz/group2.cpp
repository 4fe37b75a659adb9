#include "properties/helmholtz/group2.h"

#include "properties/helmholtz/group1.h"
#include "properties/helmholtz/helmholtz_state.h"
#include "runtime/error_state.h"
#include "variables/property_units.h"
#include "variables/unit_system.h"

#include <cmath>
#include <map>
#include <string>

namespace kav {

namespace {

const char kEthane[] = "ethane_friend_ingham_ely_1991.tsv";
const char kR134a[] = "r134a_tillner_roth_baehr_1994.tsv";
const char kR22[] = "r22_wagner_marx_pruss_1993.tsv";
const char kR32[] = "r32_tillner_roth_yokozeki_1997.tsv";
const char kR152a[] = "r152a.tsv";
const char kNeon[] = "neon_katti_1986.tsv";
const char kIsopentane[] = "isopentane_polt_platzer_maurer_1992.tsv";
const char kEthylene[] = "ethylene_jahangiri_1986.tsv";
const char kPropylene[] = "propylene.tsv";
const char kRC318[] = "rc318_platzer_polt_maurer_1990.tsv";
const char kMethanol[] = "methanol_de_reuck_craven_1993.tsv";
const char kPentane[] = "n_pentane_span_wagner_2003.tsv";
const char kR23[] = "r23.tsv";

// The three ancillary sums of a file over the variables listed (the first
// the default of tables without a "base" column).
struct Ancillaries {
    AncillaryTerms pressure, liquid, vapour;
    Ancillaries(const char* fileName, std::initializer_list<std::string_view> pressureBases,
                std::initializer_list<std::string_view> liquidBases, std::initializer_list<std::string_view> vapourBases)
    {
        const CoefficientFile& file = CoefficientFile::Shipped(fileName);
        pressure = AncillaryTerms(file.Table("saturation_pressure"), "a", pressureBases);
        liquid = AncillaryTerms(file.Table("saturated_liquid_density"), "a", liquidBases);
        vapour = AncillaryTerms(file.Table("saturated_vapour_density"), "a", vapourBases);
    }
};

THelmholtzTransportCoefs DefaultTransport(const char* fileName)
{
    return THelmholtzTransportCoefs::FromTable(CoefficientFile::Shipped(fileName).Table("transport_default"));
}

// y = x^(1/3) and s = x^(1/2) of the ancillaries: 0 where x is not positive.
real Cube(real x) { return CalcPower(x, 1.0L / 3); }
real Root(real x) { return CalcPower(x, 0.5L); }

void SetSigma(THelmholtzFluid& f, real s1, real n1, real s2 = 0, real n2 = 1, real s3 = 0, real n3 = 1)
{
    f.Sigma[0] = s1;
    f.SigmaExp[0] = n1;
    f.Sigma[1] = s2;
    f.SigmaExp[1] = n2;
    f.Sigma[2] = s3;
    f.SigmaExp[2] = n3;
}

} // namespace

// ---------------------------------------------------------------------------
// Ethane

namespace {

struct EthaneTables {
    AncillaryTerms pressure, numerator, denominator;
    real Z1, F1, F2, F3, F4, F5;
    THelmholtzHydrocarbonTransport transport;
    EthaneTables()
    {
        const CoefficientFile& file = CoefficientFile::Shipped(kEthane);
        pressure = AncillaryTerms(file.Table("saturation_pressure"), "a", {"x", "x/(1-x)"});
        const CoefficientTable& l = file.Table("saturated_liquid_density");
        numerator = AncillaryTerms::Part(l, "a", "N");
        denominator = AncillaryTerms::Part(l, "a", "D");
        const CoefficientTable& v = file.Table("saturated_vapour_density");
        Z1 = NamedValue(v, "Z1");
        F1 = NamedValue(v, "F1");
        F2 = NamedValue(v, "F2");
        F3 = NamedValue(v, "F3");
        F4 = NamedValue(v, "F4");
        F5 = NamedValue(v, "F5");
        transport = HydrocarbonTransportFromTable(file.Table("transport_hydrocarbon"));
    }
};

const EthaneTables& Ethane()
{
    static const EthaneTables tables;
    return tables;
}

} // namespace

THelmholtzEthane::THelmholtzEthane()
{
    static const Equation& equation = LoadEquation(kEthane);
    UseEquation(equation);
    FluidId = 48;
    PlotTmin = 100;
    PlotTmax = 400;
    SigmaTmin = 90.1L;
    SigmaTmax = 303.15L;
    SetSigma(*this, 0.050666L, 1.2334L);
    R = 8.3144L;
    Tc = 305.33L;
    Pc = 4871.8L;
    vc = 1 / 206.5904L;
    M = 30.07L;
    Tmin = 90.348L;
    Tmax = 623;
    Pmax = 69000;
    Transport = Ethane().transport;
}

real THelmholtzEthane::ComputeSatPressure(real T)
{
    const real x = 1 - T / Tc;
    return Pc * std::exp(Ethane().pressure.Sum({x, x / (1 - x)}));
}

real THelmholtzEthane::ComputeSatLiquidDensity(real T)
{
    const real x = 1 - T / Tc;
    const EthaneTables& e = Ethane();
    return (1 + e.numerator.Sum({x}) / (1 + e.denominator.Sum({x}))) / vc;
}

real THelmholtzEthane::ComputeSatVaporDensity(real T)
{
    const real x = 1 - T / Tc;
    const EthaneTables& e = Ethane();
    const real P = SatPressure(T);
    const real F = 1 + (e.F1 * CalcPower(x, 0.355L) + e.F2 * CalcPower(x, 0.71L) + e.F3 * (x + CalcIntPower(4, x)) +
                        e.F4 * x * x) /
                           (1 + e.F5 * x);
    const real Z = 1 - e.Z1 * (P / Pc) * CalcIntPower(8, Tc / T) * F;
    return P * M / (R * T * Z);
}

real THelmholtzEthane::Viscosity(TPropertyArgs& a) { return HydrocarbonViscosity(*this, Transport, a); }
real THelmholtzEthane::Conductivity(TPropertyArgs& a) { return HydrocarbonConductivity(*this, Transport, a); }

// ---------------------------------------------------------------------------
// The hard-sphere refrigerants

void THelmholtzHardSphereFluid::LoadTransport(const char* fileName)
{
    const CoefficientFile& file = CoefficientFile::Shipped(fileName);
    Transport = THelmholtzTransportCoefs::FromTable(file.Table("transport_default"));
    const CoefficientTable& h = file.Table("transport_hard_sphere");
    const std::vector<real> v = NamedValues(h, "HardSphereVolumeCoefs");
    for (std::size_t i = 0; i < 3 && i < v.size(); ++i)
        HardSphere.HardSphereVolumeCoefs[i] = v[i];
    HardSphere.ConductivityRoughness = NamedValue(h, "ConductivityRoughness");
    HardSphere.ConductivityRoughnessSlope = NamedValue(h, "ConductivityRoughnessSlope");
}

real THelmholtzHardSphereFluid::Viscosity(TPropertyArgs& a)
{
    return HardSphereHelmholtzViscosity(*this, Transport, HardSphere, a);
}

real THelmholtzHardSphereFluid::Conductivity(TPropertyArgs& a)
{
    return HardSphereHelmholtzConductivity(*this, Transport, HardSphere, a);
}

namespace {

const Ancillaries& R134aTables()
{
    static const Ancillaries t(kR134a, {"x"}, {"x"}, {"x"});
    return t;
}
const Ancillaries& R22Tables()
{
    static const Ancillaries t(kR22, {"x"}, {"y", "x"}, {"y", "x", "Tr"});
    return t;
}
const Ancillaries& R32Tables()
{
    static const Ancillaries t(kR32, {"x"}, {"x"}, {"x"});
    return t;
}
const Ancillaries& R152aTables()
{
    static const Ancillaries t(kR152a, {"x"}, {"x"}, {"x", "1/Tr"});
    return t;
}

} // namespace

THelmholtzR134a::THelmholtzR134a()
{
    static const Equation& equation = LoadEquation(kR134a);
    UseEquation(equation);
    FluidId = 47;
    PlotTmin = 220;
    PlotTmax = 500;
    SigmaTmin = 170;
    SigmaTmax = 374.1L;
    SetSigma(*this, 0.06015L, 1.2596L);
    R = 8.3144L;
    Tc = 374.1799L;
    Pc = 4059;
    vc = 1 / 508.0L;
    M = 102.032L;
    Tmin = 169.85L;
    Tmax = 455;
    Pmax = 70000;
    LoadTransport(kR134a);
}

// The ancillary equations reduce with 374.18 K (the Tc field is 374.1799 K).
real THelmholtzR134a::ComputeSatPressure(real T)
{
    return Pc * std::exp(374.18L / T * R134aTables().pressure.Sum({1 - T / 374.18L}));
}

real THelmholtzR134a::ComputeSatLiquidDensity(real T)
{
    return R134aTables().liquid.Sum({1 - T / 374.18L});
}

real THelmholtzR134a::ComputeSatVaporDensity(real T)
{
    return 516.86L * std::exp(R134aTables().vapour.Sum({std::fabs(1 - T / 374.18L)}));
}

THelmholtzR22::THelmholtzR22()
{
    static const Equation& equation = LoadEquation(kR22);
    UseEquation(equation);
    FluidId = 57;
    PlotTmin = 200;
    PlotTmax = 500;
    SetSigma(*this, 0.061918L, 1.2348L);
    R = 8.31451L;
    Tc = 369.28L;
    Pc = 4988.5L;
    vc = 1 / 520.0L;
    M = 86.4686L;
    Tmin = 116;
    Tmax = 550.001L;
    Pmax = 200000;
    LoadTransport(kR22);
    SigmaTmin = Tmin;
    SigmaTmax = Tc;
}

real THelmholtzR22::ComputeSatPressure(real T)
{
    const real Tr = T / Tc;
    return Pc * std::exp(R22Tables().pressure.Sum({1 - Tr}) / Tr);
}

real THelmholtzR22::ComputeSatLiquidDensity(real T)
{
    const real x = 1 - T / Tc;
    return SatDensityAtT(T, (1 + R22Tables().liquid.Sum({Cube(x), x})) / vc, true);
}

real THelmholtzR22::ComputeSatVaporDensity(real T)
{
    const real Tr = T / Tc, x = 1 - Tr;
    return SatDensityAtT(T, std::exp(R22Tables().vapour.Sum({Cube(x), x, Tr})) / vc, false);
}

THelmholtzR32::THelmholtzR32()
{
    static const Equation& equation = LoadEquation(kR32);
    UseEquation(equation);
    FluidId = 37;
    PlotTmin = 140;
    PlotTmax = 400;
    SetSigma(*this, 0.07216L, 1.252L);
    R = 8.3144L;
    Tc = 351.255L;
    Pc = 5784;
    vc = 1 / 424.0L;
    M = 52.024L;
    Tmin = 136.34L;
    Tmax = 435;
    Pmax = 70000;
    LoadTransport(kR32);
    SigmaTmin = Tmin;
    SigmaTmax = Tc;
}

// The vapour-pressure equation reduces with 5781.16 kPa, not the Pc field.
real THelmholtzR32::ComputeSatPressure(real T)
{
    return 5781.16L * std::exp(351.255L / T * R32Tables().pressure.Sum({1 - T / 351.255L}));
}

real THelmholtzR32::ComputeSatLiquidDensity(real T)
{
    return R32Tables().liquid.Sum({1 - T / 351.255L});
}

// At and below 220 K the ideal gas at the saturation pressure (with the
// literal 8.314471, not the R field).
real THelmholtzR32::ComputeSatVaporDensity(real T)
{
    if (T > 220)
        return 424 * std::exp(R32Tables().vapour.Sum({1 - T / 351.255L}));
    return SatPressure(T) * M / (8.314471L * T);
}

THelmholtzR152a::THelmholtzR152a()
{
    static const Equation& equation = LoadEquation(kR152a);
    UseEquation(equation);
    FluidId = 58;
    PlotTmin = 200;
    PlotTmax = 425;
    SetSigma(*this, 0.059L, 1.221L);
    R = 8.314471L;
    Tc = 386.41L;
    Pc = 4519.8L;
    vc = 1 / 368.0L;
    M = 66.051L;
    Tmin = 213;
    Tmax = 433.01L;
    Pmax = 20000;
    LoadTransport(kR152a);
    SigmaTmin = Tmin;
    SigmaTmax = Tc;
}

real THelmholtzR152a::ComputeSatPressure(real T)
{
    const real Tr = T / Tc;
    return Pc * std::exp(R152aTables().pressure.Sum({1 - Tr}) / Tr);
}

real THelmholtzR152a::ComputeSatLiquidDensity(real T)
{
    return (1 + R152aTables().liquid.Sum({1 - T / Tc})) / vc;
}

real THelmholtzR152a::ComputeSatVaporDensity(real T)
{
    const real Tr = T / Tc;
    return std::exp(R152aTables().vapour.Sum({1 - Tr, 1 / Tr})) / vc;
}

// ---------------------------------------------------------------------------
// The types with the default transport

real THelmholtzDefaultTransportFluid::Viscosity(TPropertyArgs& a)
{
    return DefaultHelmholtzViscosity(*this, Transport, a);
}

real THelmholtzDefaultTransportFluid::Conductivity(TPropertyArgs& a)
{
    return DefaultHelmholtzConductivity(*this, Transport, a);
}

namespace {

const Ancillaries& NeonTables()
{
    static const Ancillaries t(kNeon, {"Tr"}, {"w", "Tr"}, {"x"});
    return t;
}
const Ancillaries& IsopentaneTables()
{
    static const Ancillaries t(kIsopentane, {"s"}, {"y"}, {"y", "Tr"});
    return t;
}
const Ancillaries& EthyleneTables()
{
    static const Ancillaries t(kEthylene, {"x"}, {"w"}, {"b", "Tr"});
    return t;
}
const Ancillaries& PropyleneTables()
{
    static const Ancillaries t(kPropylene, {"s"}, {"y"}, {"y", "Tr"});
    return t;
}
const Ancillaries& RC318Tables()
{
    static const Ancillaries t(kRC318, {"s"}, {"y"}, {"y"});
    return t;
}
const Ancillaries& MethanolTables()
{
    static const Ancillaries t(kMethanol, {"w"}, {"y"}, {"y", "Tr"});
    return t;
}
const Ancillaries& PentaneTables()
{
    static const Ancillaries t(kPentane, {"s"}, {"y", "Tr"}, {"y", "Tr"});
    return t;
}
const Ancillaries& R23Tables()
{
    static const Ancillaries t(kR23, {"x"}, {"y"}, {"y"});
    return t;
}

const IdealCpPolynomial& IdealOf(const char* fileName)
{
    static std::map<std::string, IdealCpPolynomial, std::less<>> parts;
    const auto found = parts.find(fileName);
    if (found != parts.end())
        return found->second;
    return parts.emplace(fileName, IdealCpPolynomial::FromFile(CoefficientFile::Shipped(fileName))).first->second;
}

} // namespace

THelmholtzNeon::THelmholtzNeon()
{
    static const Equation& equation = LoadEquation(kNeon);
    UseEquation(equation);
    FluidId = 55;
    PlotTmin = 25;
    PlotTmax = 80;
    SigmaTmin = 24.55L;
    SigmaTmax = 44.5L;
    SetSigma(*this, 0.0082803L, 1.25L, 0.0173278L, 2.25L, -0.0027336L, 3.25L);
    R = 8.3144L;
    Tc = 44.49L;
    Pc = 2680;
    M = 20.179L;
    vc = 1 / (23.88L * M);
    Tmin = 24.56L;
    Tmax = 700;
    Pmax = 70000;
    static const THelmholtzTransportCoefs transport = DefaultTransport(kNeon);
    Transport = transport;
}

real THelmholtzNeon::IdealAlpha(real tau, real delta)
{
    return IdealTerms(tau, delta > 0 ? delta : 1e-6L, kAlpha).alpha;
}

real THelmholtzNeon::ComputeSatPressure(real T)
{
    return Pc * std::exp(NeonTables().pressure.Sum({T / Tc}));
}

real THelmholtzNeon::ComputeSatLiquidDensity(real T)
{
    return (1 + NeonTables().liquid.Sum({(Tc - T) / T, T / Tc})) / vc;
}

real THelmholtzNeon::ComputeSatVaporDensity(real T)
{
    return SatDensityAtT(T, std::exp(-NeonTables().vapour.Sum({1 - T / Tc})) / vc, false);
}

THelmholtzIsopentane::THelmholtzIsopentane()
{
    static const Equation& equation = LoadEquation(kIsopentane);
    UseEquation(equation);
    FluidId = 60;
    PlotTmin = 273;
    PlotTmax = 500;
    SetSigma(*this, 0.055101L, 1.0955L);
    R = 8.3143L;
    Tc = 460.39L;
    Pc = 3369.6L;
    M = 72.151L;
    vc = 1 / (3.2709179L * M);
    Tmin = 200;
    Tmax = 600;
    Pmax = 10000;
    static const THelmholtzTransportCoefs transport = DefaultTransport(kIsopentane);
    Transport = transport;
    SigmaTmin = Tmin;
    SigmaTmax = Tc;
}

real THelmholtzIsopentane::IdealAlpha(real tau, real delta) { return IdealOf(kIsopentane).Alpha(*this, tau, delta); }

real THelmholtzIsopentane::ComputeSatPressure(real T)
{
    const real Tr = T / Tc;
    return Pc * std::exp(IsopentaneTables().pressure.Sum({Root(1 - Tr)}) / Tr);
}

real THelmholtzIsopentane::ComputeSatLiquidDensity(real T)
{
    return (1 + IsopentaneTables().liquid.Sum({Cube(1 - T / Tc)})) / vc;
}

real THelmholtzIsopentane::ComputeSatVaporDensity(real T)
{
    const real Tr = T / Tc;
    return SatDensityAtT(T, std::exp(IsopentaneTables().vapour.Sum({Cube(1 - Tr), Tr})) / vc, false);
}

THelmholtzEthylene::THelmholtzEthylene()
{
    static const Equation& equation = LoadEquation(kEthylene);
    UseEquation(equation);
    FluidId = 34;
    PlotTmin = 160;
    PlotTmax = 400;
    SigmaTmin = 104;
    SigmaTmax = 282.34L;
    SetSigma(*this, 0.0534828L, 1.25L, -0.0132207L, 2.25L, 0.0199706L, 3.25L);
    R = 8.31434L;
    Tc = 282.3452L;
    Pc = 5040.1L;
    vc = 1 / 214.164236L;
    M = 28.054L;
    Tmin = 104;
    Tmax = 450;
    Pmax = 260000;
    static const THelmholtzTransportCoefs transport = DefaultTransport(kEthylene);
    Transport = transport;
}

real THelmholtzEthylene::ComputeSatPressure(real T)
{
    const real Tr = T / Tc;
    return Pc * std::exp(EthyleneTables().pressure.Sum({1 - Tr}) / Tr);
}

// The start value's term in 1/w, w = (Tc/T - 1)^(1/3), has no value at Tc:
// there (and above) both phases start at the critical density.
real THelmholtzEthylene::ComputeSatLiquidDensity(real T)
{
    const real w = Cube(Tc / T - 1);
    if (w <= 0)
        return SatDensityAtT(T, 1 / vc, true);
    return SatDensityAtT(T, EthyleneTables().liquid.Sum({w}) / vc, true);
}

real THelmholtzEthylene::ComputeSatVaporDensity(real T)
{
    return SatDensityAtT(T, std::exp(EthyleneTables().vapour.Sum({Tc / T - 1, T / Tc})) / vc, false);
}

THelmholtzPropylene::THelmholtzPropylene()
{
    static const Equation& equation = LoadEquation(kPropylene);
    UseEquation(equation);
    FluidId = 61;
    PlotTmin = 150;
    PlotTmax = 450;
    SetSigma(*this, 0.052169L, 1.1847L);
    R = 8.31434L;
    Tc = 365.5699L;
    Pc = 4664.6L;
    vc = 1 / 223.388L;
    M = 42.0804L;
    Tmin = 100;
    Tmax = 600;
    Pmax = 200000;
    static const THelmholtzTransportCoefs transport = DefaultTransport(kPropylene);
    Transport = transport;
    SigmaTmin = Tmin;
    SigmaTmax = Tc;
}

real THelmholtzPropylene::ComputeSatPressure(real T)
{
    const real Tr = T / Tc;
    return Pc * std::exp(PropyleneTables().pressure.Sum({Root(1 - Tr)}) / Tr);
}

real THelmholtzPropylene::ComputeSatLiquidDensity(real T)
{
    return SatDensityAtT(T, std::exp(PropyleneTables().liquid.Sum({Cube(1 - T / Tc)})) / vc, true);
}

real THelmholtzPropylene::ComputeSatVaporDensity(real T)
{
    const real Tr = T / Tc;
    return SatDensityAtT(T, std::exp(PropyleneTables().vapour.Sum({Cube(1 - Tr), Tr})) / vc, false);
}

THelmholtzRC318::THelmholtzRC318()
{
    static const Equation& equation = LoadEquation(kRC318);
    UseEquation(equation);
    FluidId = 62;
    PlotTmin = 260;
    PlotTmax = 450;
    SetSigma(*this, 0.047095L, 1.1725L);
    R = 8.31451L;
    Tc = 388.38L;
    Pc = 2777.5L;
    M = 200.04L;
    vc = 1 / (3.09938L * M);
    Tmin = 233.5L;
    Tmax = 623;
    Pmax = 60000;
    static const THelmholtzTransportCoefs transport = DefaultTransport(kRC318);
    Transport = transport;
    SigmaTmin = Tmin;
    SigmaTmax = Tc;
}

real THelmholtzRC318::IdealAlpha(real tau, real delta) { return IdealOf(kRC318).Alpha(*this, tau, delta); }

real THelmholtzRC318::ComputeSatPressure(real T)
{
    const real Tr = T / Tc;
    return Pc * std::exp(RC318Tables().pressure.Sum({Root(1 - Tr)}) / Tr);
}

real THelmholtzRC318::ComputeSatLiquidDensity(real T)
{
    return SatDensityAtT(T, (1 + RC318Tables().liquid.Sum({Cube(1 - T / Tc)})) / vc, true);
}

real THelmholtzRC318::ComputeSatVaporDensity(real T)
{
    return SatDensityAtT(T, std::exp(RC318Tables().vapour.Sum({Cube(1 - T / Tc)})) / vc, false);
}

// ---------------------------------------------------------------------------
// Methanol

namespace {

struct MethanolSpecial {
    struct Term {
        real n, d, a, b, m, c;
    };
    std::vector<Term> terms;
    real tauScale = 1, deltaScale = 1;
    MethanolSpecial()
    {
        const CoefficientFile& file = CoefficientFile::Shipped(kMethanol);
        const CoefficientTable& t = file.Table("residual_special");
        for (std::size_t r = 0; r < t.RowCount(); ++r)
            terms.push_back(Term{t.Number(r, "n"), t.Number(r, "d"), t.Number(r, "a"), t.Number(r, "b"),
                                 t.Number(r, "m"), t.Number(r, "c")});
        const CoefficientTable& s = file.Table("residual_special_scales");
        tauScale = NamedValue(s, "tauScale");
        deltaScale = NamedValue(s, "deltaScale");
    }
};

const MethanolSpecial& Special()
{
    static const MethanolSpecial special;
    return special;
}

} // namespace

THelmholtzMethanol::THelmholtzMethanol()
{
    static const Equation& equation = LoadEquation(kMethanol);
    UseEquation(equation);
    FluidId = 64;
    PlotTmin = 200;
    PlotTmax = 500;
    SigmaTmin = 176;
    SigmaTmax = 512.6L;
    SetSigma(*this, 0.1226257L, 1.25L, -0.1994044L, 2.25L, 0.1533744L, 3.25L);
    R = 8.31448L;
    Tc = 513.38L;
    Pc = 8103.5L;
    vc = 1 / 281.496L;
    M = 32.04216L;
    Tmin = 175.61L;
    Tmax = 570;
    Pmax = 800000;
    UnstableDenseLiquids = true;
    static const THelmholtzTransportCoefs transport = DefaultTransport(kMethanol);
    Transport = transport;
}

real THelmholtzMethanol::SpecialTerms(real tau, real delta) const
{
    const MethanolSpecial& s = Special();
    real sum = 0;
    for (const MethanolSpecial::Term& t : s.terms) {
        const real md = s.deltaScale * t.m * delta;
        sum += t.n * CalcIntPower(static_cast<std::int32_t>(t.d), delta) *
               std::exp(s.tauScale * t.a * tau - t.b - CalcIntPower(static_cast<std::int32_t>(t.c), md));
    }
    return sum;
}

real THelmholtzMethanol::ResidualAlpha(real tau, real delta)
{
    return THelmholtzEquationFluid::ResidualAlpha(tau, delta) + SpecialTerms(tau, delta);
}

real THelmholtzMethanol::ComputeSatPressure(real T)
{
    const real Tr = T / Tc;
    return Pc * std::exp(Tr * MethanolTables().pressure.Sum({Root(1 / Tr - 1)}));
}

real THelmholtzMethanol::ComputeSatLiquidDensity(real T)
{
    return SatDensityAtT(T, (1 + MethanolTables().liquid.Sum({Cube(1 - T / Tc)})) / vc, true);
}

real THelmholtzMethanol::ComputeSatVaporDensity(real T)
{
    const real Tr = T / Tc;
    return SatDensityAtT(T, std::exp(MethanolTables().vapour.Sum({Cube(1 - Tr), Tr})) / vc, false);
}

// A liquid correlation: refused (142) for every state with a quality above 0.
// An error of the state itself (a range, a two-phase state) is reported as it
// stands.
real THelmholtzMethanol::Viscosity(TPropertyArgs& a)
{
    real T = 0, rho = 0, P = 0;
    if (!TransportState("Viscosity", a, T, rho, P))
        return -999;
    if (HelmholtzStateBlock[6] > 0) {
        SetError(142, "Viscosity");
        return -999;
    }
    const real c = (T - 298.15L) / 25;
    const real d = 1000 * (38.5L * c + 79.5L);
    // The pressure factor's base passes through zero below about 246 K (d is
    // then below -101.3 kPa): beyond P = -d the correlation has no value, and
    // its power of a base that is not positive would give 0.
    const real base = (d + P) / (d + 101.3L);
    if (!(base > 0)) {
        SetError(142, "Viscosity");
        return -999;
    }
    real mu = 8.203e-6L * std::exp(1251.4L / T) * CalcPower(base, 0.239L * c + 0.441L);
    ConvertPropertyFromSI(pkViscosity, mu);
    return mu;
}

// ---------------------------------------------------------------------------
// n-pentane

THelmholtzPentane::THelmholtzPentane()
{
    static const Equation& equation = LoadEquation(kPentane);
    UseEquation(equation);
    FluidId = 65;
    PlotTmin = 200;
    PlotTmax = 500;
    SigmaTmin = 144;
    SigmaTmax = 469;
    SetSigma(*this, 0.0562267L, 1.25L, -0.0037496L, 2.25L, -0.0029861L, 3.25L);
    R = 8.315952424L;
    Tc = 469.69L;
    Pc = 3364;
    M = 72.147L;
    vc = 1 / (3.182524394L * M);
    Tmin = 177;
    Tmax = 590;
    Pmax = 55000;
    static const THelmholtzTransportCoefs transport = DefaultTransport(kPentane);
    Transport = transport;
}

real THelmholtzPentane::IdealAlpha(real tau, real delta) { return IdealOf(kPentane).Alpha(*this, tau, delta); }

real THelmholtzPentane::ComputeSatPressure(real T)
{
    const real Tr = T / Tc;
    return Pc * std::exp(PentaneTables().pressure.Sum({Root(1 - Tr)}) / Tr);
}

real THelmholtzPentane::ComputeSatLiquidDensity(real T)
{
    const real Tr = T / Tc;
    return SatDensityAtT(T, (1 + PentaneTables().liquid.Sum({Cube(1 - Tr), Tr})) / vc, true);
}

real THelmholtzPentane::ComputeSatVaporDensity(real T)
{
    const real Tr = T / Tc;
    return SatDensityAtT(T, std::exp(PentaneTables().vapour.Sum({Cube(1 - Tr), Tr})) / vc, false);
}

// ---------------------------------------------------------------------------
// R23

namespace {

struct R23TransportTables {
    std::vector<real> collision;
    real viscosityDensity, viscosityB, viscosityEnergy, viscosityBlend;
    real conductivityA, conductivityB0, conductivityDensity, conductivityB, conductivityEnergy, conductivityBlend;
    R23TransportTables()
    {
        const CoefficientTable& t = CoefficientFile::Shipped(kR23).Table("transport_r23");
        collision = NamedValues(t, "ViscosityCollision");
        viscosityDensity = NamedValue(t, "ViscosityDensity");
        viscosityB = NamedValue(t, "ViscosityB");
        viscosityEnergy = NamedValue(t, "ViscosityEnergy");
        viscosityBlend = NamedValue(t, "ViscosityBlend");
        const std::vector<real> dilute = NamedValues(t, "ConductivityDilute");
        conductivityA = dilute.at(0);
        conductivityB0 = dilute.at(1);
        conductivityDensity = NamedValue(t, "ConductivityDensity");
        conductivityB = NamedValue(t, "ConductivityB");
        conductivityEnergy = NamedValue(t, "ConductivityEnergy");
        conductivityBlend = NamedValue(t, "ConductivityBlend");
    }
};

const R23TransportTables& R23Transport()
{
    static const R23TransportTables tables;
    return tables;
}

// The dilute value blended with the dense term sqrt(T) B exp((rho/(rho0 - rho)) E/(8.31451 T)).
real R23Blend(real dilute, real T, real rho, real rho0, real b, real energy, real q)
{
    const real B = b * rho0 * rho0 / (rho0 - rho);
    const real dense = std::sqrt(T) * B * std::exp((rho / (rho0 - rho)) * energy / (8.31451L * T));
    return CalcPower((rho0 - rho) / rho0, q) * dilute + CalcPower(rho / rho0, q) * dense;
}

} // namespace

THelmholtzR23::THelmholtzR23()
{
    static const Equation& equation = LoadEquation(kR23);
    UseEquation(equation);
    FluidId = 49;
    PlotTmin = 160;
    PlotTmax = 400;
    SetSigma(*this, 0.06562L, 1.29L);
    R = 8.31451L;
    Tc = 299.2793L;
    Pc = 4827.3L;
    vc = 1 / 525.903L;
    M = 70.014L;
    Tmin = 118.02L;
    Tmax = 475;
    Pmax = 120000;
    SigmaTmin = Tmin;
    SigmaTmax = Tc;
}

real THelmholtzR23::IdealAlpha(real tau, real delta) { return IdealOf(kR23).Alpha(*this, tau, delta); }

real THelmholtzR23::ComputeSatPressure(real T)
{
    const real Tr = T / Tc;
    return Pc * std::exp(R23Tables().pressure.Sum({1 - Tr}) / Tr);
}

real THelmholtzR23::ComputeSatLiquidDensity(real T)
{
    return SatDensityAtT(T, (1 + R23Tables().liquid.Sum({Cube(1 - T / Tc)})) / vc, true);
}

real THelmholtzR23::ComputeSatVaporDensity(real T)
{
    return SatDensityAtT(T, std::exp(R23Tables().vapour.Sum({Cube(1 - T / Tc)})) / vc, false);
}

real THelmholtzR23::ViscosityAt(real T, real rho) const
{
    const R23TransportTables& t = R23Transport();
    const real lnT = std::log(T / 243.91L);
    real lnS = 0, power = 1;
    for (real a : t.collision) {
        lnS += a * power;
        power *= lnT;
    }
    const real S = std::exp(lnS);
    const real mu0 = 0.3125L * std::sqrt(M * 1.380658e-23L * T / 1.8919101358112522e27L) * 1e24L / (0.42781L * 0.42781L * S);
    return R23Blend(mu0, T, rho, t.viscosityDensity, t.viscosityB, t.viscosityEnergy, t.viscosityBlend) * 1e-6L;
}

real THelmholtzR23::ConductivityAt(real T, real rho) const
{
    const R23TransportTables& t = R23Transport();
    const real k0 = t.conductivityA * T + t.conductivityB0;
    return R23Blend(k0, T, rho, t.conductivityDensity, t.conductivityB, t.conductivityEnergy, t.conductivityBlend) *
           0.001L;
}

// The correlations take mol/L: the state's density is per kmol already on the
// molar basis.
real THelmholtzR23::Viscosity(TPropertyArgs& a)
{
    real T = 0, rho = 0, P = 0;
    if (!TransportState("Viscosity", a, T, rho, P))
        return -999;
    real mu = ViscosityAt(T, UnitSystem.MolarBasis() ? rho : rho / M);
    ConvertPropertyFromSI(pkViscosity, mu);
    return mu;
}

real THelmholtzR23::Conductivity(TPropertyArgs& a)
{
    real T = 0, rho = 0, P = 0;
    if (!TransportState("Conductivity", a, T, rho, P))
        return -999;
    real k = ConductivityAt(T, UnitSystem.MolarBasis() ? rho : rho / M);
    ConvertPropertyFromSI(pkConductivity, k);
    return k;
}

} // namespace kav
