#!/usr/bin/python3
"""Reference equations of the azeotropic blends R500 and R502, for which no
pseudo-pure equation was published: the multi-fluid mixture model (reduced
Helmholtz energy of Kunz and Wagner's form, without a departure function) at
the blend's fixed composition,

    alpha_r(delta, tau; x) = sum x_i alpha_r,i(delta, tau),
    delta = rho / rho_r(x),  tau = T_r(x) / T,

with each component's published equation, its reducing constants, and the
binary parameters of Bell and Lemmon (2016) in the reducing functions (the
mixture files in tools/reference_equations name each source).

A Mixture is a refrigerant_reference.Fluid: Fluid("R500", folder) gives one,
and pressure, enthalpy, entropy, density(T, p, phase), Tc, rhoc, R and M mean
what they mean for a pure fluid at the blend's composition (Tc and rhoc are
the blend's critical point at fixed composition, where its isotherms lose
their loop, so the fluid branches of density() end there). Two-phase states
are found properly, by equal fugacities of both components in two phases of
different composition:

    bubble(T): the liquid of the blend's composition and its incipient vapour,
    dew(T): the vapour of the blend's composition and its incipient liquid,
    saturation(T): (bubble pressure, the blend's liquid density there, the
        blend's vapour density at its dew pressure); for a blend the records
        take the saturated liquid at the bubble pressure, as the range tool
        does.

Units as in refrigerant_reference: T in K, rho in mol/L, p in kPa, h in
kJ/kmol. Running this file checks the components and both blends against
published values (see self_check).
Needs python3-numpy and python3-scipy.
"""

import math
import os
import sys

import numpy as np
from scipy import optimize

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import refrigerant_reference as ref  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "data")

# The components' equations: files of tools/reference_equations, and R22 from
# the program's own data file (Wagner, Marx and Pruss 1993), whose reducing
# constants stand in its header: Tc 369.28 K, rhoc 520 kg/m3, R 8.31451,
# M 86.4686.
COMPONENTS = {
    "R12": "r12_marx_pruss_wagner_1992.tsv",
    "R152a": "r152a_outcalt_mclinden_1996.tsv",
    "R115": "r115_lemmon_span_2015.tsv",
}
R22_FILE = os.path.join(DATA, "helmholtz", "r22_wagner_marx_pruss_1993.tsv")
R22_CONSTANTS = dict(Tc=369.28, rhoc_kg=520.0, R=8.31451, M=86.4686)


def program_helmholtz(path, Tc, rhoc_kg, R, M):
    """A Fluid from one of the program's data/helmholtz files (sections
    'ideal' and 'residual_power')."""
    f = object.__new__(ref.Fluid)
    f.name = os.path.basename(path)
    f.Tc, f.R, f.M = Tc, R, M
    f.rhoc = rhoc_kg / M
    f.bubble, f.dew = None, None
    ideal, f.terms = ref.read_program_helmholtz(path)

    def cv0R(T, ideal=ideal):
        tau = Tc / T
        v = 0.0
        for kind, a, b in ideal:
            if kind == "logtau":
                v += a
            elif kind == "power":
                v -= a * b * (b - 1) * tau ** b
            elif kind == "planck":
                x = b * tau
                v += a * x * x * math.exp(-x) / (1 - math.exp(-x)) ** 2
        return v
    f.cv0R = cv0R
    f.T1 = 200.0
    f._h0, f._s0 = {}, {}
    return f


def component(name, folder):
    if name == "R22":
        return program_helmholtz(R22_FILE, **R22_CONSTANTS)
    return ref.Fluid(name, folder)


class Mixture(ref.Fluid):
    """A blend at fixed composition (see the module's text)."""

    def __init__(self, name, folder=None):
        self.name = name
        tabs = ref.read_tables(ref.equation_file(name, folder))
        comp = ref.table(tabs, "component")["rows"]
        self.names = [r[0] for r in comp]
        self.comps = [component(n, folder) for n in self.names]
        w = np.array([float(r[1]) for r in comp])
        moles = w / np.array([c.M for c in self.comps])
        self.x = moles / moles.sum()
        self.w = w
        self.M = float(np.dot(self.x, [c.M for c in self.comps]))
        self.R = float(np.dot(self.x, [c.R for c in self.comps]))
        # beta, gamma for the pair in this file's component order (0, 1).
        pair = ref.table(tabs, "i")["rows"][0]
        bT, gT, bV, gV = (float(v) for v in pair[2:6])
        if [pair[0], pair[1]] != self.names:
            assert [pair[1], pair[0]] == self.names, pair
            bT, bV = 1.0 / bT, 1.0 / bV
        self.bip = (bT, gT, bV, gV)
        self.Tr, self.rhor = self.reducing(self.x)
        self.bubble = self.dew = None
        self.T1 = 200.0
        self._h0, self._s0 = {}, {}
        # First reduced by the reducing functions, then by the blend's own
        # critical point at fixed composition (alphar scales between them).
        self.Tc, self.rhoc = self.Tr, self.rhor
        Tc, rhoc, pc = self.critical_point()
        self.Tc, self.rhoc, self.pc = Tc, rhoc, pc
        self.pc_anc = pc

    def reducing(self, x):
        """(T_r, rho_r) at mole fractions x (complex steps allowed)."""
        c0, c1 = self.comps
        bT, gT, bV, gV = self.bip
        x0, x1 = x[0], x[1]
        T = x0 * x0 * c0.Tc + x1 * x1 * c1.Tc \
            + 2 * x0 * x1 * bT * gT * (x0 + x1) / (bT * bT * x0 + x1) * math.sqrt(c0.Tc * c1.Tc)
        v12 = 0.125 * (c0.rhoc ** (-1.0 / 3) + c1.rhoc ** (-1.0 / 3)) ** 3
        v = x0 * x0 / c0.rhoc + x1 * x1 / c1.rhoc + 2 * x0 * x1 * bV * gV * (x0 + x1) / (bV * bV * x0 + x1) * v12
        return T, 1.0 / v

    def alphar_x(self, delta, tau, x):
        ar = ard = art = 0.0
        for xi, c in zip(x, self.comps):
            a, ad, at = c.alphar(delta, tau)
            ar = ar + xi * a
            ard = ard + xi * ad
            art = art + xi * at
        return ar, ard, art

    def alphar(self, delta, tau):
        """In the variables of Fluid (rho/rhoc, Tc/T at the blend's critical
        point): the model's delta, tau differ by constant factors, which the
        logarithmic derivatives do not see."""
        return self.alphar_x(delta * self.rhoc / self.rhor, tau * self.Tr / self.Tc, self.x)

    def cv0R(self, T):
        return sum(xi * c.R / self.R * c.cv0R(T) for xi, c in zip(self.x, self.comps))

    # ---- two phases of different composition -----------------------------
    def pressure_x(self, T, rho, x):
        Tr, rhor = self.reducing(x)
        _, ard, _ = self.alphar_x(rho / rhor, Tr / T, x)
        return rho * self.R * T * (1 + ard)

    def ln_fugacities(self, T, rho, x):
        """ln(f_i / (R T)) = ln(x_i rho) + d(n alpha_r)/dn_i at T, V (complex step)."""
        out = []
        V = 1.0 / rho
        for i in range(2):
            h = 1e-30
            n = [complex(x[0]), complex(x[1])]
            n[i] += 1j * h
            nt = n[0] + n[1]
            xx = [n[0] / nt, n[1] / nt]
            Tr, rhor = self.reducing(xx)
            ar, _, _ = self.alphar_x((nt / V) / rhor, Tr / T, xx)
            out.append(math.log(x[i] * rho) + (nt * ar).imag / h)
        return np.array(out)

    def _equilibrium(self, T, feed_phase, guess=None):
        """The blend (composition x) as the phase feed_phase ('l': bubble,
        'v': dew) in equilibrium with an incipient phase: (p, rho of the
        blend's phase, rho of the incipient phase, incipient mole fractions)."""
        x = self.x
        if T >= self.Tc:
            raise ValueError("%s has no two phases above its critical temperature %g K" % (self.name, self.Tc))
        if guess is None:
            try:
                # The blend as one fluid (equal Gibbs energies at its composition).
                _, rl0, rv0 = ref.Fluid.saturation(self, T)
            except ValueError:
                # Cold liquids, where that search fails (R502 below 0.6 Tc):
                # the liquid at zero pressure and the ideal vapour of its
                # fugacities.
                sp = self.spinodals(T)
                rl0 = optimize.brentq(lambda r: self.pressure(T, r), sp[1], 6 * self.rhoc, xtol=1e-12)
                rv0 = float(np.exp(self.ln_fugacities(T, rl0, x)).sum())
            guess = (rl0, rv0) if feed_phase == "l" else (rv0, rl0)
            guess = (guess[0], guess[1], x[0])

        def unpack(u):
            # Densities by their logarithms, the incipient phase's first mole
            # fraction by its logit (both stay in range whatever the steps).
            return math.exp(u[0]), math.exp(u[1]), 1 / (1 + math.exp(-u[2]))

        def equations(u):
            rf, ri, y0 = unpack(u)
            y = [y0, 1 - y0]
            pf = self.pressure_x(T, rf, x)
            pi = self.pressure_x(T, ri, y)
            d = self.ln_fugacities(T, rf, x) - self.ln_fugacities(T, ri, y)
            # The pressures relative to the denser phase's rho R T (its pressure
            # is a small difference of large terms).
            return [(pf - pi) / (max(rf, ri) * self.R * T), d[0], d[1]]
        u0 = [math.log(guess[0]), math.log(guess[1]), math.log(guess[2] / (1 - guess[2]))]
        sol = optimize.root(equations, u0, method="hybr", options={"xtol": 1e-13})
        rf, ri, y0 = unpack(sol.x)
        if not sol.success or max(abs(e) for e in equations(sol.x)) > 1e-9 or abs(math.log(rf / ri)) < 1e-3:
            raise ValueError("no %s point of %s at %g K" % ("bubble" if feed_phase == "l" else "dew", self.name, T))
        return self.pressure_x(T, rf, x), rf, ri, (y0, 1 - y0)

    def bubble_point(self, T):
        return self._equilibrium(T, "l")

    def dew_point(self, T, depth=0):
        # Started from the bubble point: the incipient liquid's composition
        # by the bubble point's ratios K_i = y_i / x_i (x_i / K_i, scaled);
        # where that fails (R500 and R502 below 0.5 Tc), from the dew point
        # 5 K warmer.
        try:
            _, rl, rv, y = self.bubble_point(T)
            k = [y[0] / self.x[0], y[1] / self.x[1]]
            z = [self.x[0] / k[0], self.x[1] / k[1]]
            return self._equilibrium(T, "v", (rv, rl, z[0] / (z[0] + z[1])))
        except ValueError:
            if depth >= 12:
                raise
            _, rv, rl, z = self.dew_point(T + 5.0, depth + 1)
            return self._equilibrium(T, "v", (rv, rl, z[0]))

    def saturation(self, T):
        """(bubble pressure, the blend's liquid density at it, the blend's
        vapour density at its dew pressure)."""
        pb, rl, _, _ = self.bubble_point(T)
        _, rv, _, _ = self.dew_point(T)
        return pb, rl, rv

    def normal_bubble_point(self):
        return optimize.brentq(lambda T: self.bubble_point(T)[0] - 101.325, 0.5 * self.Tc, 0.8 * self.Tc, xtol=1e-9)


def self_check(folder=None):
    def near(a, b, rel):
        assert abs(a - b) <= rel * abs(b), (a, b, rel)

    # R152a (Outcalt-McLinden): the critical pressure, the source's stored
    # state, the normal boiling point (-24.0 C: 249.15 K, held to 0.05 K),
    # and the program's own 26-term R152a equation (an independent
    # formulation): densities at (T, p) of the vapour, the liquid and the
    # dense fluid within 0.2 % (1.5 % at 400 K, 6 MPa, next to the critical
    # point), vapour pressures within 0.12 %.
    r152 = ref.Fluid("R152a", folder)
    near(r152.pressure(r152.Tc, r152.rhoc), 4520.0, 2e-3)
    near(r152.pressure(425.0521, 5.014305), 7579.3256967821205, 1e-7)
    nbp = optimize.brentq(lambda T: r152.saturation(T)[0] - 101.325, 220, 280, xtol=1e-10)
    assert abs(nbp - 249.15) <= 0.05, nbp
    other = program_helmholtz(os.path.join(DATA, "helmholtz", "r152a.tsv"), 386.41, 368.0, 8.314471, 66.051)
    for T, p, phase, rel in ((300.0, 100.0, "v", 2e-4), (250.0, 8000.0, "l", 1e-3), (300.0, 10000.0, "l", 1e-3),
                             (200.0, 5000.0, "l", 2e-3), (450.0, 26000.0, "l", 2e-3), (400.0, 6000.0, "l", 1.5e-2)):
        near(r152.density(T, p, phase), other.density(T, p, phase), rel)
    for T in (250.0, 300.0, 350.0, 380.0):
        near(r152.saturation(T)[0], other.saturation(T)[0], 1.2e-3)
    # R115 (Lemmon-Span): the paper's check values.
    r115 = ref.Fluid("R115", folder)
    near(r115.pressure(300.0, 10.0), 57405.21, 1e-6)
    near(r115.pressure(354.0, 4.0), 3190.363, 1e-6)
    near(r115.cp0(300.0), 110.5326, 1e-6)
    near(r115.pressure(388.41, 3.582), 5248.841867208781, 1e-7)
    # R22 (the program's file): its critical pressure as its header gives it.
    r22 = component("R22", folder)
    near(r22.pressure(r22.Tc, r22.rhoc), 4988.57, 1e-6)
    blend_check(folder)
    return True


# The blends against published values, each independent of the model:
#   the normal boiling points as the handbooks print them, R500 -33.5 C
#   and R502 -45.4 C, taken by the bubble point (239.18 and 228.32 K) and
#   held to 0.5 and 0.6 K;
#   the critical points the records carry, as the handbooks print them
#   (R500 681.59 R = 105.5 C, 646.3 psia; R502 639.56 R = 82.2 C, 591.0
#   psia): R502's is met to 0.1 K and 0.6 %; R500's lies 4.1 K and 6.8 %
#   above the model's, which is held there so that a changed model shows
#   (the limits within 1.5 % of R500's Tc rest on it: see
#   data/refrigerants/R500.tsv);
#   Downing's (1974) published saturation equations of both blends, which
#   the records carry (tools/refrigerant_fit.py evaluates them): from 0.55
#   (R500) and 0.6 Tc (R502) to 0.97 Tc the bubble pressure within 2.1 %
#   (R500: +0.7 to +1.9 %) and 3.2 % (R502: 0.7 to 3.2 % below, as the
#   model's normal bubble point 0.57 K above the handbooks' says too), the
#   saturated liquid's density within 2.2 % (R500, to 0.9 Tc; -0.9 to -2.1
#   %) and 1.5 % (R502, +0.7 to +1.5 %); below 0.55 Tc Downing's equations
#   leave their data and the model's bubble and dew pressures part (R500 by
#   12 % at 0.5 Tc, 51 % at 0.4 Tc), so nothing is compared there;
#   at -40, 0 and 40 C the latent heat (the blend's vapour at its dew
#   pressure less its liquid at its bubble pressure) within 2.5 %;
#   R500 is an azeotrope near room temperature: at 300 K its bubble and dew
#   pressures agree to 1e-5 and both phases keep the blend's composition to
#   0.002 in mole fraction.
BLENDS = {
    # name: (NBP K, tol K, Tc K, tol K, pc kPa, tol rel, psat tol, rho' tol, rho' top T/Tc)
    "R500": (239.65, 0.5, 378.661, 4.2, 4456.1, 0.075, 0.021, 0.022, 0.9),
    "R502": (227.75, 0.6, 355.311, 0.1, 4074.8, 0.006, 0.032, 0.015, 0.97),
}


def blend_check(folder=None):
    def near(a, b, tol):
        assert abs(a - b) <= tol, (a, b, tol)

    # The model's own algebra: the reducing functions give a pure
    # component's constants at its own composition, and the residual
    # chemical potentials (complex steps in the amounts) sum by Euler's
    # relation, sum x_i mu_r,i / RT = alpha_r + delta d(alpha_r)/d(delta).
    for name in BLENDS:
        f = ref.Fluid(name, folder)
        for k, c in enumerate(f.comps):
            pure = [1.0 - k, float(k)]
            Tr, rhor = f.reducing(pure)
            near(Tr, c.Tc, 1e-12 * c.Tc)
            near(rhor, c.rhoc, 1e-12 * c.rhoc)
        for T, rho, x in ((300.0, 0.5, f.x), (250.0, 12.0, [0.3, 0.7]), (400.0, 6.0, [0.8, 0.2])):
            Tr, rhor = f.reducing(x)
            ar, ard, _ = f.alphar_x(rho / rhor, Tr / T, x)
            mu = f.ln_fugacities(T, rho, x) - np.log(np.array(x) * rho)
            near(float(np.dot(x, mu)), ar + ard, 1e-12)

    sys.path.insert(0, HERE)
    import refrigerant_fit as fit
    psia = 6.894757293168361
    ft3lb = 0.062427961
    for name, (nbp, nbp_tol, Tc, Tc_tol, pc, pc_tol, ps_tol, rl_tol, rl_top) in BLENDS.items():
        f = ref.Fluid(name, folder)
        near(optimize.brentq(lambda T: f.bubble_point(T)[0] - 101.325, 215, 250, xtol=1e-8), nbp, nbp_tol)
        near(f.Tc, Tc, Tc_tol)
        near(f.pc / pc, 1.0, pc_tol)
        values = [0.0] * 98
        for raw in open(os.path.join(DATA, "refrigerants", name + ".tsv"), encoding="utf-8"):
            cells = raw.rstrip("\n").split("\t")
            if len(cells) >= 3 and cells[0].isdigit():
                values[int(cells[0])] = float(cells[2]) if cells[2] else 0.0
        rec = fit.MartinHou(values, fit.NUMBERS[name])
        for r in (0.55, 0.6, 0.65, 0.7, 0.8, 0.9, 0.95, 0.97):
            if name == "R502" and r < 0.6:
                continue
            T = r * Tc
            pb, rl, _, _ = f.bubble_point(T)
            near(pb / (rec.psat(1.8 * T) * psia), 1.0, ps_tol)
            if r <= rl_top:
                near(rl * f.M / (rec.liquid_density(1.8 * T) / ft3lb), 1.0, rl_tol)
        for T in (233.15, 273.15, 313.15):
            TR = 1.8 * T
            Ps = rec.psat(TR)
            vf, vg = 1 / rec.liquid_density(TR), rec.volume(TR, Ps)
            _, rl, rv = f.saturation(T)
            hfg = (f.enthalpy(T, rv) - f.enthalpy(T, rl)) / f.M
            near(hfg / (rec.latent_heat(TR, vf, vg, Ps) * 2.326), 1.0, 0.025)
    r500 = ref.Fluid("R500", folder)
    pb, _, _, y = r500.bubble_point(300.0)
    pd, _, _, x = r500.dew_point(300.0)
    near(pb / pd, 1.0, 1e-5)
    near(y[0], r500.x[0], 2e-3)
    near(x[0], r500.x[0], 2e-3)


def state(name, T, p, folder=None):
    """(v in m3/kg, h in kJ/kg from the dilute gas at 1 kPa and the model's
    own Tc, as the range tool measures it, phase) of the blend at (T, p):
    the liquid above its bubble pressure, the vapour below its dew
    pressure, the single fluid above its critical temperature."""
    f = ref.Fluid(name, folder)
    if T >= f.Tc:
        phase = "fluid"
        rho = f.density(T, p, "v")
    else:
        pb, pd = f.bubble_point(T)[0], f.dew_point(T)[0]
        if pd <= p <= pb:
            raise ValueError("%g kPa lies between the dew and bubble pressures at %g K" % (p, T))
        phase = "liquid" if p > pb else "vapour"
        rho = f.density(T, p, "l" if p > pb else "v")
    r0 = f.density(f.Tc * (1 + 1e-9), 1.0, "v")
    h0 = f.enthalpy(f.Tc * (1 + 1e-9), r0) / f.M
    return 1 / (rho * f.M), f.enthalpy(T, rho) / f.M - h0, phase


if __name__ == "__main__":
    # mixture_reference.py [FOLDER]: the checks;
    # mixture_reference.py FOLDER NAME T P ...: the blend's v and h at each
    # (T in K, P in kPa). FOLDER: the reference equations' folder; "-" or
    # none, ../shared/data/helmholtz beside the repository.
    folder = sys.argv[1] if len(sys.argv) > 1 and sys.argv[1] != "-" else None
    if len(sys.argv) > 3:
        name, values = sys.argv[2], [float(a) for a in sys.argv[3:]]
        for T, p in zip(values[0::2], values[1::2]):
            v, h, phase = state(name, T, p, folder)
            print("%s T %.10g K P %.10g kPa: v %.8g m3/kg, h %.6g kJ/kg (%s)" % (name, T, p, v, h, phase))
    else:
        self_check(folder)
        print("mixture components and blends reproduce their published values")
