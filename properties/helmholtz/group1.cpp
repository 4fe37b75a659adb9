#include "properties/helmholtz/group1.h"

#include "properties/helmholtz/helmholtz_state.h"

#include "runtime/error_state.h"
#include "variables/property_units.h"
#include "variables/unit_system.h"

#include <cfenv>
#include <cmath>

namespace kav {

namespace {

const char kAmmonia[] = "ammonia_tillner_roth_1993.tsv";
const char kMethane[] = "methane_setzmann_wagner_1991.tsv";
const char kHelium[] = "helium_mccarty_arp_1990.tsv";
const char kArgon[] = "argon_tegeler_span_wagner_1999.tsv";
const char kOxygen[] = "oxygen_schmidt_wagner_1985.tsv";

// The three ancillary sums of a file, each over one variable (or the
// variables listed), and the file's default transport fits when it has them.
struct AncillaryTables {
    AncillaryTerms pressure, liquid, vapour;
    THelmholtzTransportCoefs transport;
    AncillaryTables(const char* fileName, std::initializer_list<std::string_view> pressureBases,
                    std::initializer_list<std::string_view> bases = {"x"})
    {
        const CoefficientFile& file = CoefficientFile::Shipped(fileName);
        pressure = AncillaryTerms(file.Table("saturation_pressure"), "a", pressureBases);
        liquid = AncillaryTerms(file.Table("saturated_liquid_density"), "a", bases);
        vapour = AncillaryTerms(file.Table("saturated_vapour_density"), "a", bases);
        if (const CoefficientTable* t = file.Find("transport_default"))
            transport = THelmholtzTransportCoefs::FromTable(*t);
    }
};

const AncillaryTables& AmmoniaTables()
{
    static const AncillaryTables tables(kAmmonia, {"T", "theta"});
    return tables;
}

const AncillaryTables& MethaneTables()
{
    static const AncillaryTables tables(kMethane, {"x"});
    return tables;
}

const AncillaryTables& ArgonTables()
{
    static const AncillaryTables tables(kArgon, {"x"});
    return tables;
}

const AncillaryTables& OxygenTables()
{
    static const AncillaryTables tables(kOxygen, {"x"});
    return tables;
}

// Helium's density equations: B = c ln y + sum of c (1 - y^e).
struct HeliumTables {
    AncillaryTerms pressure;
    std::vector<AncillaryRow> liquid, vapour;
    THelmholtzTransportCoefs transport;
    HeliumTables()
    {
        const CoefficientFile& file = CoefficientFile::Shipped(kHelium);
        pressure = AncillaryTerms(file.Table("saturation_pressure"), "a", {"x", "1-x"});
        liquid = AncillaryRows(file.Table("saturated_liquid_density"), "c");
        vapour = AncillaryRows(file.Table("saturated_vapour_density"), "c");
        transport = THelmholtzTransportCoefs::FromTable(file.Table("transport_default"));
    }
    static real B(const std::vector<AncillaryRow>& rows, real y)
    {
        real s = 0;
        for (const AncillaryRow& r : rows)
            s += r.logarithm ? r.a * std::log(y) : r.a * (1 - AncillaryPower(y, r.e));
        return s;
    }
};

const HeliumTables& HeliumData()
{
    static const HeliumTables tables;
    return tables;
}

// Argon's transport: X = F(T) + sum of B_i rho^i / (1 + B5 rho).
struct ArgonTransportTables {
    struct Correlation {
        std::vector<real> G;
        real B[5][3] = {};
    };
    Correlation viscosity, conductivity;
    ArgonTransportTables()
    {
        const CoefficientTable& t = CoefficientFile::Shipped(kArgon).Table("transport_argon");
        for (std::size_t r = 0; r < t.RowCount(); ++r) {
            Correlation& c = t.Text(r, "property") == "viscosity" ? viscosity : conductivity;
            const std::string& name = t.Text(r, "coefficient");
            const std::vector<real> values = NumberList(t, r, "values");
            if (name == "G") {
                c.G = values;
            } else {
                const int i = name[1] - '1';
                for (int k = 0; k < 3 && k < static_cast<int>(values.size()); ++k)
                    c.B[i][k] = values[static_cast<std::size_t>(k)];
            }
        }
    }
    static real At(const Correlation& c, real T, real rho)
    {
        real F = 0;
        for (std::size_t i = 1; i <= c.G.size(); ++i)
            F += c.G[i - 1] * CalcPower(T, (static_cast<real>(i) - 4) / 3);
        real B[5];
        for (int i = 0; i < 5; ++i)
            B[i] = c.B[i][0] + c.B[i][1] / T + c.B[i][2] / (T * T);
        real sum = 0, power = 1;
        for (int i = 0; i < 4; ++i) {
            power *= rho;
            sum += B[i] * power;
        }
        return F + sum / (1 + B[4] * rho);
    }
};

const ArgonTransportTables& ArgonTransport()
{
    static const ArgonTransportTables tables;
    return tables;
}

} // namespace

THelmholtzHydrocarbonTransport HydrocarbonTransportFromTable(const CoefficientTable& table)
{
    THelmholtzHydrocarbonTransport c;
    c.CollisionDiameter = NamedValue(table, "CollisionDiameter");
    c.WellDepth = NamedValue(table, "WellDepth");
    c.DiluteViscosityFactor = NamedValue(table, "DiluteViscosityFactor");
    auto fill = [&](const char* name, real* to, std::size_t count) {
        const std::vector<real> v = NamedValues(table, name);
        if (v.size() != count)
            throw std::logic_error("table " + table.name + ": " + name + " needs " + std::to_string(count) + " values");
        for (std::size_t i = 0; i < count; ++i)
            to[i] = v[i];
    };
    fill("ViscosityDensityCoefs", c.ViscosityDensityCoefs, 4);
    fill("ExcessViscosityCoefs", c.ExcessViscosityCoefs, 7);
    fill("ConductivityCoefs", c.ConductivityCoefs, 8);
    fill("EuckenCoefs", c.EuckenCoefs, 2);
    fill("IdealCpCoefs", c.IdealCpCoefs, 9);
    return c;
}

// ---------------------------------------------------------------------------
// Ammonia_ha

THelmholtzAmmonia::THelmholtzAmmonia()
{
    static const Equation& equation = LoadEquation(kAmmonia);
    UseEquation(equation);
    FluidId = 50;
    PlotTmin = 220;
    PlotTmax = 550;
    SigmaTmin = 198;
    SigmaTmax = 400;
    Sigma[0] = 0.090245L;
    SigmaExp[0] = 1.0852L;
    SigmaExp[1] = SigmaExp[2] = 1;
    R = 8.3144L;
    Tc = 405.4L;
    Pc = 11333;
    vc = 1 / 225.0L;
    M = 17.03L;
    Tmin = 195.495L;
    Tmax = 700;
    Pmax = 100000;
    Transport = AmmoniaTables().transport;
}

real THelmholtzAmmonia::ComputeSatPressure(real T)
{
    return Pc * std::exp(AmmoniaTables().pressure.Sum({T, 1 - T / Tc}));
}

real THelmholtzAmmonia::ComputeSatLiquidDensity(real T)
{
    return SatDensityAtT(T, AmmoniaTables().liquid.Sum({1 - T / Tc}), true);
}

real THelmholtzAmmonia::ComputeSatVaporDensity(real T)
{
    const real start = SatPressure(T) / (GasConstant() * T) / AmmoniaTables().vapour.Sum({1 - T / Tc});
    return SatDensityAtT(T, start, false);
}

real THelmholtzAmmonia::Viscosity(TPropertyArgs& a) { return DefaultHelmholtzViscosity(*this, Transport, a); }
real THelmholtzAmmonia::Conductivity(TPropertyArgs& a) { return DefaultHelmholtzConductivity(*this, Transport, a); }

// ---------------------------------------------------------------------------
// Methane

THelmholtzMethane::THelmholtzMethane()
{
    static const Equation& equation = LoadEquation(kMethane);
    UseEquation(equation);
    FluidId = 51;
    PlotTmin = 100;
    PlotTmax = 300;
    SigmaTmin = 90.1L;
    SigmaTmax = 188.15L;
    Sigma[0] = 0.037555L;
    SigmaExp[0] = 1.2102L;
    SigmaExp[1] = SigmaExp[2] = 1;
    R = 8.3144L;
    Tc = 190.564L;
    Pc = 4599.2L;
    vc = 1 / 162.66L;
    M = 16.043L;
    Tmin = 90.7L;
    Tmax = 625;
    Pmax = 100000;
    static const THelmholtzHydrocarbonTransport transport =
        HydrocarbonTransportFromTable(CoefficientFile::Shipped(kMethane).Table("transport_hydrocarbon"));
    Transport = transport;
}

real THelmholtzMethane::ComputeSatPressure(real T)
{
    return Pc * std::exp(Tc / T * MethaneTables().pressure.Sum({1 - T / Tc}));
}

real THelmholtzMethane::ComputeSatLiquidDensity(real T)
{
    return std::exp(MethaneTables().liquid.Sum({1 - T / Tc})) / vc;
}

real THelmholtzMethane::ComputeSatVaporDensity(real T)
{
    return std::exp(MethaneTables().vapour.Sum({1 - T / Tc})) / vc;
}

real THelmholtzMethane::Viscosity(TPropertyArgs& a) { return HydrocarbonViscosity(*this, Transport, a); }
real THelmholtzMethane::Conductivity(TPropertyArgs& a) { return HydrocarbonConductivity(*this, Transport, a); }

// ---------------------------------------------------------------------------
// Helium

THelmholtzHelium::THelmholtzHelium()
{
    static const Equation& equation = LoadEquation(kHelium);
    UseEquation(equation);
    FluidId = 33;
    PlotTmin = 2.2L;
    PlotTmax = 10;
    SigmaTmin = 2.2L;
    SigmaTmax = 5.1L;
    Sigma[0] = 0.00070841L;
    SigmaExp[0] = 1.1145L;
    SigmaExp[1] = SigmaExp[2] = 1;
    R = 8.31431L;
    Tc = 5.1953L;
    Pc = 227.46L;
    vc = 1 / 69.6412374L;  // 17.399 mol/L
    M = 4.0026L;
    Tmin = 2.1768L;
    Tmax = 1500;
    Pmax = 100000;
    Transport = HeliumData().transport;
}

real THelmholtzHelium::ComputeSatPressure(real T)
{
    const real x = T / Tc;
    return std::exp(HeliumData().pressure.Sum({x, 1 - x})) / 1000;
}

// The density equations are reduced with 5.195301 K and the lambda point.
real THelmholtzHelium::ComputeSatLiquidDensity(real T)
{
    const real y = (5.195301L - T) / 3.018501L;
    return M * (17.399L + 19.1159L * std::exp(HeliumTables::B(HeliumData().liquid, y)));
}

real THelmholtzHelium::ComputeSatVaporDensity(real T)
{
    const real y = (5.195301L - T) / 3.018501L;
    return M * (17.399L - 17.104941L * std::exp(HeliumTables::B(HeliumData().vapour, y)));
}

real THelmholtzHelium::Viscosity(TPropertyArgs& a) { return DefaultHelmholtzViscosity(*this, Transport, a); }
real THelmholtzHelium::Conductivity(TPropertyArgs& a) { return DefaultHelmholtzConductivity(*this, Transport, a); }

// ---------------------------------------------------------------------------
// Argon

THelmholtzArgon::THelmholtzArgon()
{
    static const Equation& equation = LoadEquation(kArgon);
    UseEquation(equation);
    FluidId = 59;
    PlotTmin = 60;
    PlotTmax = 300;
    SigmaTmin = 90;
    SigmaTmax = 145;
    Sigma[0] = 0.03797L;
    SigmaExp[0] = 1.2804L;
    SigmaExp[1] = SigmaExp[2] = 1;
    R = 8.31451L;
    Tc = 150.687L;
    Pc = 4863;
    vc = 1 / 535.6L;
    M = 39.948L;
    Tmin = 83.806L;
    Tmax = 700;
    Pmax = 1000000;
}

real THelmholtzArgon::ComputeSatPressure(real T)
{
    return Pc * std::exp(Tc / T * ArgonTables().pressure.Sum({1 - T / Tc}));
}

real THelmholtzArgon::ComputeSatLiquidDensity(real T)
{
    return std::exp(ArgonTables().liquid.Sum({1 - T / Tc})) / vc;
}

real THelmholtzArgon::ComputeSatVaporDensity(real T)
{
    return std::exp(Tc / T * ArgonTables().vapour.Sum({1 - T / Tc})) / vc;
}

real THelmholtzArgon::ViscosityAt(real T, real rho)
{
    return ArgonTransportTables::At(ArgonTransport().viscosity, T, rho);
}

real THelmholtzArgon::ConductivityAt(real T, real rho)
{
    return ArgonTransportTables::At(ArgonTransport().conductivity, T, rho);
}

real THelmholtzArgon::Transport(TPropertyArgs& a, bool viscosity)
{
    real T = 0, rho = 0, P = 0;
    if (!TransportState(viscosity ? "Viscosity" : "Conductivity", a, T, rho, P)) {
        if (ErrorNumber == 214)
            PendingHelpContext = viscosity ? 144 : 130;
        return -999;
    }
    // The correlations take mol/L in every unit system: the converted density
    // is already per kmol on the molar basis.
    if (!UnitSystem.MolarBasis())
        rho /= M;
    // The correlations hold for the fluid up to the density of the liquid at
    // the triple point (1416.77 kg/m3 in Tegeler et al.'s Table 33, a little
    // above the equation's own saturated liquid there, so that the liquid
    // beside its saturation pressure answers), the densest state of their
    // data. Beyond it both turn away from the fluid: the viscosity of the
    // liquid at 84 K falls as it is compressed (368 micro-Pa s at 20 MPa, 348
    // at 60 MPa), the conductivity at 300 K climbs to 4.5 W/m-K at 820 MPa,
    // and past the poles below come values of either sign. Such a state is refused, the
    // message naming the pressure at T at which the fluid reaches that density.
    // Error 140 naming the pressure at T at which the fluid reaches density
    // (kg/m3), the end of the states the correlations answer.
    auto refuseDenserThan = [&](real density) {
        const real delta = density * vc;
        const real P = density * GasConstant() * T * (1 + delta * ResidualAlphaDelta(Tc / T, delta));
        if (HelpId >= 1)
            PendingHelpContext = HelpId;
        SetError(140, HelmholtzPressureRangeText(P) + HelmholtzAtTemperatureText(T));
        return real(-999);
    };
    const real densest = 1416.77L;  // kg/m3
    if (rho * M > densest * (1 + 1e-12L))
        return refuseDenserThan(densest);
    // The rational term of each correlation has a pole where 1 + B5 rho
    // passes zero (some 45 mol/L at 124 K, reached near 1 GPa), beyond which
    // it can give negative values: a state whose value is not positive is
    // refused, the message naming the pressure at T up to which the
    // correlation is positive from zero density (the densest state below
    // that point of the correlation).
    const ArgonTransportTables::Correlation& c = viscosity ? ArgonTransport().viscosity : ArgonTransport().conductivity;
    if (!(ArgonTransportTables::At(c, T, rho) > 0)) {
        const real B5 = c.B[4][0] + c.B[4][1] / T + c.B[4][2] / (T * T);
        // Positive from zero density up to the first pole, or to where it
        // first turns; the walk and a bisection find the end (the flags a
        // point at the pole raises belong to no state).
        std::fexcept_t flags;
        std::fegetexceptflag(&flags, FE_ALL_EXCEPT);
        real lo = 0, hi = rho;
        for (real r = rho / 400; r < rho; r += rho / 400) {
            if (!(ArgonTransportTables::At(c, T, r) > 0) || (B5 < 0 && 1 + B5 * r <= 0)) {
                hi = r;
                break;
            }
            lo = r;
        }
        for (int k = 0; k < 100; ++k) {
            const real mid = (lo + hi) / 2;
            (ArgonTransportTables::At(c, T, mid) > 0 && !(B5 < 0 && 1 + B5 * mid <= 0) ? lo : hi) = mid;
        }
        std::fesetexceptflag(&flags, FE_ALL_EXCEPT);
        return refuseDenserThan(lo * M);
    }
    if (viscosity) {
        real mu = ViscosityAt(T, rho) / 1e6L;
        ConvertPropertyFromSI(pkViscosity, mu);
        return mu;
    }
    real k = ConductivityAt(T, rho) / 1000;
    ConvertPropertyFromSI(pkConductivity, k);
    return k;
}

real THelmholtzArgon::Viscosity(TPropertyArgs& a) { return Transport(a, true); }
real THelmholtzArgon::Conductivity(TPropertyArgs& a) { return Transport(a, false); }

// ---------------------------------------------------------------------------
// Oxygen

THelmholtzOxygen::THelmholtzOxygen()
{
    static const Equation& equation = LoadEquation(kOxygen);
    UseEquation(equation);
    FluidId = 31;
    PlotTmin = 60;
    PlotTmax = 300;
    SigmaTmin = 54.4L;
    SigmaTmax = 154.5L;
    Sigma[0] = 0.0382261L;
    Sigma[1] = 0.0056313L;
    Sigma[2] = -0.0077405L;
    SigmaExp[0] = 1.25L;
    SigmaExp[1] = 2.25L;
    SigmaExp[2] = 3.25L;
    R = 8.31434L;
    Tc = 154.581L;
    Pc = 5043;
    vc = 1 / 436.1436L;
    M = 31.9988L;
    Tmin = 54.36L;
    Tmax = 300;
    Pmax = 82000;
    Transport = OxygenTables().transport;
}

real THelmholtzOxygen::ComputeSatPressure(real T)
{
    return Pc * std::exp(Tc / T * OxygenTables().pressure.Sum({1 - T / Tc}));
}

real THelmholtzOxygen::ComputeSatLiquidDensity(real T)
{
    return (1 + OxygenTables().liquid.Sum({1 - T / Tc})) / vc;
}

real THelmholtzOxygen::ComputeSatVaporDensity(real T)
{
    return std::exp(OxygenTables().vapour.Sum({1 - T / Tc})) / vc;
}

real THelmholtzOxygen::Viscosity(TPropertyArgs& a) { return DefaultHelmholtzViscosity(*this, Transport, a); }
real THelmholtzOxygen::Conductivity(TPropertyArgs& a) { return DefaultHelmholtzConductivity(*this, Transport, a); }

} // namespace kav
