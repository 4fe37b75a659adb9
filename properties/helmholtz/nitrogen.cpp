#include "properties/helmholtz/nitrogen.h"

#include <cmath>

namespace kav {

namespace {

const char kFile[] = "nitrogen_jacobsen_stewart_jahangiri_1986.tsv";

// The ancillary sums; each density equation also carries a term f ln(Tc/T),
// the row of its table whose exponent reads "ln".
struct NitrogenAncillaries {
    AncillarySum pressure, liquid, vapour;
    real liquidLog = 0, vapourLog = 0;
    THelmholtzTransportCoefs transport;
    NitrogenAncillaries()
    {
        const CoefficientFile& file = CoefficientFile::Shipped(kFile);
        transport = THelmholtzTransportCoefs::FromTable(file.Table("transport_default"));
        pressure.Load(file.Table("saturation_pressure"), "a");
        const CoefficientTable& l = file.Table("saturated_liquid_density");
        const CoefficientTable& v = file.Table("saturated_vapour_density");
        liquid.Load(l, "c");
        vapour.Load(v, "c");
        liquidLog = LogCoefficient(l);
        vapourLog = LogCoefficient(v);
    }
    static real LogCoefficient(const CoefficientTable& t)
    {
        for (std::size_t r = 0; r < t.RowCount(); ++r)
            if (t.Text(r, "e") == "ln")
                return t.Number(r, "c");
        return 0;
    }
};

const NitrogenAncillaries& Ancillaries()
{
    static const NitrogenAncillaries tables;
    return tables;
}

} // namespace

THelmholtzNitrogen::THelmholtzNitrogen()
{
    static const Equation& equation = LoadEquation(kFile);
    UseEquation(equation);
    FluidId = 28;
    PlotTmin = 65;
    PlotTmax = 233.15L;
    SigmaTmin = 64;
    SigmaTmax = 125;
    Sigma[0] = 0.029107L;
    SigmaExp[0] = 1.2572L;
    SigmaExp[1] = 1;
    SigmaExp[2] = 1;
    R = 8.314344L;
    Tc = 126.193L;
    Pc = 3397.8L;
    vc = 1 / 313.1057718L;
    M = 28.0134L;
    Tmin = 63.148L;
    Tmax = 2000;
    Pmax = 1000000;
    Transport = Ancillaries().transport;
}

real THelmholtzNitrogen::Viscosity(TPropertyArgs& a)
{
    return DefaultHelmholtzViscosity(*this, Transport, a);
}

real THelmholtzNitrogen::Conductivity(TPropertyArgs& a)
{
    return DefaultHelmholtzConductivity(*this, Transport, a);
}

real THelmholtzNitrogen::SatPressure(real T)
{
    return satPressure_.At(T, [&](real t) { return Pc * (t / Tc) * (1 + Ancillaries().pressure.Evaluate(Tc / t - 1)); });
}

real THelmholtzNitrogen::SatLiquidDensity(real T)
{
    return satLiquid_.At(T, [&](real t) {
        const NitrogenAncillaries& a = Ancillaries();
        return (1 + a.liquid.Evaluate(1 - t / Tc) + a.liquidLog * std::log(Tc / t)) / vc;
    });
}

real THelmholtzNitrogen::SatVaporDensity(real T)
{
    return satVapour_.At(T, [&](real t) {
        const NitrogenAncillaries& a = Ancillaries();
        return std::exp(a.vapour.Evaluate(1 - t / Tc) + a.vapourLog * std::log(Tc / t)) / vc;
    });
}

} // namespace kav
