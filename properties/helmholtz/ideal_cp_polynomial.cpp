#include "properties/helmholtz/ideal_cp_polynomial.h"

#include "properties/helmholtz/ancillary.h"

#include <cmath>
#include <stdexcept>

namespace kav {

IdealCpPolynomial IdealCpPolynomial::FromFile(const CoefficientFile& file)
{
    IdealCpPolynomial p;
    const CoefficientTable& cp = file.Table("ideal_cp_polynomial");
    for (std::size_t r = 0; r < cp.RowCount(); ++r) {
        if (cp.Number(r, "k") != static_cast<real>(r))
            throw std::logic_error(file.Name() + ": the heat-capacity terms must run k = 0, 1, 2, ...");
        p.c_.push_back(cp.Number(r, "c"));
    }
    const CoefficientTable& ref = file.Table("ideal_reference");
    p.inTau_ = NamedText(ref, "variable") == "tau";
    p.T0_ = NamedValue(ref, "T0");
    p.P0_ = NamedValue(ref, "P0");
    for (std::size_t r = 0; r < ref.RowCount(); ++r) {
        const std::string& name = ref.Text(r, "name");
        if (name == "Tr")
            p.Tr_ = ref.Number(r, "value");
        else if (name == "h_ref" || name == "s_ref")
            (name == "h_ref" ? p.href_ : p.sref_) = ref.Number(r, "value");
        else if (name == "h_ref_mass" || name == "s_ref_mass") {
            (name == "h_ref_mass" ? p.href_ : p.sref_) = ref.Number(r, "value");
            p.perMass_ = true;
        }
    }
    if (p.inTau_ ? p.c_.size() > 5 : p.c_.empty())
        throw std::logic_error(file.Name() + ": a heat capacity in tau has at most five terms");
    return p;
}

real IdealCpPolynomial::Cp0(const THelmholtzFluid& fluid, real T) const
{
    const real x = inTau_ ? (Tr_ > 0 ? Tr_ : fluid.Tc) / T : T;
    real s = 0;
    for (std::size_t k = c_.size(); k-- > 0;)
        s = s * x + c_[k];
    return s;
}

real IdealCpPolynomial::Alpha(const THelmholtzFluid& fluid, real tau, real delta) const
{
    const real T = fluid.Tc / tau;
    const real T0 = T0_;
    real dh = 0, ds = 0;
    if (!inTau_) {
        for (std::size_t k = 0; k < c_.size(); ++k) {
            const std::int32_t n = static_cast<std::int32_t>(k);
            dh += c_[k] * (CalcIntPower(n + 1, T) - CalcIntPower(n + 1, T0)) / (n + 1);
            if (k == 0)
                ds += c_[0] * std::log(T / T0);
            else
                ds += c_[k] * (CalcIntPower(n, T) - CalcIntPower(n, T0)) / n;
        }
    } else {
        const real Tr = Tr_ > 0 ? Tr_ : fluid.Tc;
        const real u = Tr / T, u0 = Tr / T0;
        real c[5] = {0, 0, 0, 0, 0};
        for (std::size_t k = 0; k < c_.size(); ++k)
            c[k] = c_[k];
        dh = Tr * (c[0] * (1 / u - 1 / u0) - c[1] * std::log(u / u0) - c[2] * (u - u0) - c[3] * (u * u - u0 * u0) / 2 -
                   c[4] * (u * u * u - u0 * u0 * u0) / 3);
        ds = -(c[0] * std::log(u / u0) + c[1] * (u - u0) + c[2] * (u * u - u0 * u0) / 2 +
               c[3] * (u * u * u - u0 * u0 * u0) / 3 + c[4] * (u * u * u * u - u0 * u0 * u0 * u0) / 4);
    }
    const real M = fluid.M, R = fluid.R;
    const real href = perMass_ ? href_ * M : href_;
    const real sref = perMass_ ? sref_ * M : sref_;
    const real delta0 = fluid.vc * P0_ * M / (R * T0);
    return std::log(delta * T / (delta0 * T0)) + (href + M * dh) / (R * T) - (sref + M * ds) / R - 1;
}

} // namespace kav
