#!/usr/bin/python3
"""Reference equations of state of the refrigerants whose Martin-Hou records
were never published (ammonia, propane, R123, R141b, R404A, R507A, R410A).

Evaluates the published reduced-Helmholtz-energy equations from their
coefficient files (the folder given to the fitting tool, by default
../shared/data/helmholtz, the folder shared/data/helmholtz beside the
repository's; files as named in FLUIDS below): pressure, enthalpy and entropy at (T, rho), densities at
(T, p), saturation by the Maxwell criterion, and for the pseudo-pure blends
their bubble and dew pressure ancillaries.

Units here: T in K, rho in mol/L (= kmol/m^3), p in kPa, h in kJ/kmol,
s and cp in kJ/kmol-K. Enthalpy and entropy carry an arbitrary constant each;
the fitting tool moves them to its own reference state.

Needs python3-numpy and python3-scipy (Debian packages).
"""

import math
import os
import sys

import numpy as np
from scipy import integrate, optimize

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import shared_data  # noqa: E402

# Constants that the coefficient files do not carry, with their sources.
# Ammonia: Tillner-Roth, Harms-Watzenberg and Baehr (1993): Tc 405.40 K,
#   rhoc 225 kg/m^3, M 17.03026, R 8.314471; ideal part
#   alpha0 = ln(delta) - ln(tau) + a1 + a2 tau + a3 tau^(1/3) + a4 tau^-1.5 + a5 tau^-1.75,
#   a = -15.81502, 4.255726, 11.47434, -1.296211, 0.5706757 (as carried by
#   pychemqt lib/mEoS/NH3.py, the cross-check named in the residual file).
# Propane: Younglove and Ely (1987): Tc 369.85 K, rhoc 5.00 mol/L,
#   M 44.097, R 8.31434 (0.0831434 L bar/(mol K) of the MBWR file); the
#   reduced form of the file is checked against the MBWR pressure below.
AMMONIA = dict(Tc=405.40, rhoc=225.0 / 17.03026, R=8.314471, M=17.03026,
               ideal=[-15.81502, 4.255726, 11.47434, -1.296211, 0.5706757])
PROPANE = dict(Tc=369.85, rhoc=5.00, R=8.31434, M=44.097)

FLUIDS = {
    "Ammonia": "ammonia_tillner_roth_1993.tsv",
    "Propane": "propane_younglove_ely_1987.tsv",
    "R123": "r123_younglove_mclinden_1994.tsv",
    "R141b": "r141b_lemmon_span_2006.tsv",
    "R404A": "r404a_lemmon_2003.tsv",
    "R507A": "r507a_lemmon_2003.tsv",
    "R410A": "r410a_lemmon_2003.tsv",
}

# The references of the classic records measured against equations that are
# not in the shared folder: tools/reference_equations (found there when the
# folder given has no file of that name).
FLUIDS.update({
    "R11": "r11_jacobsen_penoncello_lemmon_1992.tsv",
    "R12": "r12_marx_pruss_wagner_1992.tsv",
    "R13": "r13_platzer_polt_maurer_1990.tsv",
    "R14": "r14_platzer_polt_maurer_1990.tsv",
    "R114": "r114_platzer_polt_maurer_1990.tsv",
    "R407C": "r407c_lemmon_2003.tsv",
})
# The blends with no pseudo-pure equation: the multi-fluid mixture model at
# their composition (tools/mixture_reference.py; Fluid(name) gives a Mixture).
MIXTURES = {
    "R500": "r500_r12_r152a_bell_lemmon_2016.tsv",
    "R502": "r502_r22_r115_bell_lemmon_2016.tsv",
}
FLUIDS.update(MIXTURES)
# The mixtures' pure components that are not references of a record
# themselves (found by name, but not in FLUIDS).
COMPONENT_FILES = {
    "R152a": "r152a_outcalt_mclinden_1996.tsv",
    "R115": "r115_lemmon_span_2015.tsv",
}
OWN_FOLDER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "reference_equations")


def equation_file(name, folder=None):
    """The coefficient file of NAME: in FOLDER (none given: the shared folder
    ../shared/data/helmholtz beside the repository), else in
    tools/reference_equations."""
    file = FLUIDS[name] if name in FLUIDS else COMPONENT_FILES[name]
    own = os.path.join(OWN_FOLDER, file)
    if folder is None:
        path = os.path.join(shared_data.SHARED_DATA, "helmholtz", file)
        if os.path.exists(path) or os.path.exists(own):
            return path if os.path.exists(path) else own
        folder = shared_data.folder("helmholtz")  # ends the run, naming it, when it is missing
    path = os.path.join(folder, file)
    return path if os.path.exists(path) else own


def read_program_helmholtz(path):
    """The ideal part (kind, a, b) and residual terms (kind, n, d, t, l) of
    one of the program's data/helmholtz files (sections 'ideal' and
    'residual_power'; a b written as p/q is taken as its value)."""
    ideal, terms = [], []
    section = None
    for raw in open(path, encoding="utf-8"):
        line = raw.rstrip("\n")
        if line.startswith("# section:"):
            section = line.split(":")[1].split()[0]
            continue
        if not line or line.startswith("#"):
            continue
        cells = line.split("\t")
        try:
            float(cells[1])
        except (ValueError, IndexError):
            continue
        if section == "ideal":
            b = cells[2]
            if "/" in b:
                num, den = b.split("/")
                b = float(num) / float(den)
            ideal.append((cells[0], float(cells[1]), float(b)))
        elif section == "residual_power":
            l = float(cells[4])
            terms.append(("poly" if l == 0 else "exp", float(cells[1]), float(cells[2]), float(cells[3]), l))
    return ideal, terms


def read_tables(path):
    """The tables of a coefficient file: a line without any number in its
    cells names the columns of a new table; every other line is a row."""
    def is_number(cell):
        try:
            float(cell)
            return True
        except ValueError:
            return False
    tables = []
    with open(path, encoding="utf-8") as f:
        for raw in f:
            line = raw.rstrip("\n")
            if not line.strip() or line.startswith("#"):
                continue
            cells = line.split("\t")
            if not any(is_number(c) for c in cells):
                tables.append({"columns": cells, "rows": []})
            else:
                tables[-1]["rows"].append(cells)
    return tables


def table(tables, first_column, has=None):
    for t in tables:
        if t["columns"][0] == first_column and (has is None or has in t["columns"]):
            return t
    return None


def named_values(t):
    return {r[0]: float(r[1]) for r in t["rows"]}


class Fluid:
    """One reference equation: residual terms, ideal-gas cp0, constants."""

    def __new__(cls, name=None, folder=None):
        # A blend of MIXTURES is a mixture_reference.Mixture (a Fluid too).
        if cls is Fluid and name in MIXTURES:
            here = os.path.dirname(os.path.abspath(__file__))
            if here not in sys.path:
                sys.path.insert(0, here)
            import mixture_reference
            blend = object.__new__(mixture_reference.Mixture)
            if not isinstance(blend, cls):
                # This file run as a script: its Fluid is not the one
                # mixture_reference derives from, so Python leaves __init__.
                blend.__init__(name, folder)
            return blend
        return super().__new__(cls)

    def __init__(self, name, folder):
        self.name = name
        path = equation_file(name, folder)
        tabs = read_tables(path)
        self.terms = []      # (kind, n, d, t, l)
        self.bubble = None   # ancillary (N, t) lists
        self.dew = None
        if name == "Ammonia":
            c = AMMONIA
            self.Tc, self.rhoc, self.R, self.M = c["Tc"], c["rhoc"], c["R"], c["M"]
            for r in table(tabs, "i", "l")["rows"]:
                self._poly_or_exp(r)
            a = c["ideal"]
            # cv0/R = -tau^2 alpha0_tautau
            self.cv0R = lambda T, a=a: (
                lambda tau: -1.0 + (2.0 / 9.0) * a[2] * tau ** (1.0 / 3.0)
                - 3.75 * a[3] * tau ** -1.5 - 4.8125 * a[4] * tau ** -1.75)(self.Tc / T)
        elif name in ("Propane", "R123"):
            if name == "Propane":
                c = PROPANE
                self.Tc, self.rhoc, self.R, self.M = c["Tc"], c["rhoc"], c["R"], c["M"]
                G = [float(r[1]) for r in table(tabs, "k", "G")["rows"]]
                self.cv0R = lambda T, G=G: (
                    G[0] / T ** 3 + G[1] / T ** 2 + G[2] / T + G[3] + G[4] * T + G[5] * T ** 2
                    + G[6] * T ** 3 + G[7] * (G[8] / T) ** 2 * math.exp(G[8] / T) / (math.exp(G[8] / T) - 1) ** 2
                    - 1.0)
                self.mbwr = [float(r[1]) for r in table(tabs, "j", "b")["rows"]]
            else:
                k = named_values(table(tabs, "name", "unit"))
                self.Tc, self.rhoc, self.R, self.M = k["Tc"], k["rhoc"], k["R"], k["M"]
                cc = [float(r[1]) for r in table(tabs, "k", "c")["rows"]]
                self.cv0R = lambda T, cc=cc: (cc[0] + cc[1] * (T / self.Tc) + cc[2] * (T / self.Tc) ** 2
                                              + cc[3] * (T / self.Tc) ** 3 - 1.0)
            for r in table(tabs, "i", "kind")["rows"]:
                n, t = float(r[1]), float(r[3])
                if r[4] == "shift":
                    self.terms.append(("shift", n, 0.0, t, 2))
                elif r[4] == "poly":
                    self.terms.append(("poly", n, float(r[2]), t, 0))
                else:
                    self.terms.append(("exp2", n, float(r[2]), t, 2))
        else:
            k = named_values(table(tabs, "name", "unit"))
            self.Tc, self.rhoc, self.R, self.M = k["Tc"], k["rhoc"], k["R"], k["M"]
            self.pc_anc = k["pc"]
            for r in table(tabs, "i", "l")["rows"]:
                self._poly_or_exp(r)
            ideal = table(tabs, "term")["rows"]
            if name == "R141b":
                log_tau = float([r for r in ideal if r[0] == "log_tau"][0][1])
                pe = [(float(r[1]), float(r[2])) for r in table(tabs, "k", "v")["rows"]]
                self.cv0R = lambda T, pe=pe, c0=log_tau: c0 + sum(
                    v * (u / T) ** 2 * math.exp(u / T) / (math.exp(u / T) - 1) ** 2 for v, u in pe)
            else:
                log_tau = float([r for r in ideal if r[0] == "log_tau"][0][1])
                power = [(float(r[1]), float(r[2])) for r in ideal if r[0] == "power"]
                pe = [(float(r[1]), float(r[2])) for r in ideal if r[0] == "pe"]

                def cv0R(T, log_tau=log_tau, power=power, pe=pe):
                    tau = self.Tc / T
                    v = log_tau
                    for a, b in power:
                        v -= a * b * (b - 1) * tau ** b
                    for a, b in pe:
                        x = b * tau
                        v += a * x * x * math.exp(-x) / (1 - math.exp(-x)) ** 2
                    return v
                self.cv0R = cv0R
                self.ideal_terms = ideal
                anc = table(tabs, "curve")["rows"] if table(tabs, "curve") else []
                self.bubble = [(float(r[2]), float(r[3])) for r in anc if r[0] == "bubble"]
                self.dew = [(float(r[2]), float(r[3])) for r in anc if r[0] == "dew"]
        self.T1 = 200.0  # lower end of the ideal-gas integrals
        self._h0 = {}
        self._s0 = {}

    def _poly_or_exp(self, r):
        n, d, t, l = float(r[1]), float(r[2]), float(r[3]), float(r[4])
        if len(r) > 5 and l == 2 and float(r[5]) != 1:
            # A Bender term n delta^d tau^t exp(-g delta^2): g in the last slot.
            self.terms.append(("bender", n, d, t, float(r[5])))
            return
        self.terms.append(("poly" if l == 0 else "exp", n, d, t, l))

    # ---- residual Helmholtz energy -------------------------------------
    def alphar(self, delta, tau):
        """alpha_r, delta d(alpha_r)/d delta, tau d(alpha_r)/d tau."""
        ar = 0.0 * delta
        ard = 0.0 * delta
        art = 0.0 * delta
        for kind, n, d, t, l in self.terms:
            if kind == "poly":
                f = n * delta ** d * tau ** t
                ar = ar + f
                ard = ard + d * f
                art = art + t * f
            elif kind == "exp":
                e = np.exp(-delta ** l)
                f = n * delta ** d * tau ** t * e
                ar = ar + f
                ard = ard + f * (d - l * delta ** l)
                art = art + t * f
            elif kind == "bender":
                e = np.exp(-l * delta ** 2)
                f = n * delta ** d * tau ** t * e
                ar = ar + f
                ard = ard + f * (d - 2 * l * delta ** 2)
                art = art + t * f
            elif kind == "exp2":
                e = np.exp(-delta ** 2)
                f = n * delta ** d * tau ** t * e
                ar = ar + f
                ard = ard + f * (d - 2 * delta ** 2)
                art = art + t * f
            else:  # shift: n tau^t (exp(-delta^2) - 1)
                e = np.exp(-delta ** 2)
                f = n * tau ** t
                ar = ar + f * (e - 1)
                ard = ard + f * (-2 * delta ** 2 * e)
                art = art + t * f * (e - 1)
        return ar, ard, art

    def pressure(self, T, rho):
        _, ard, _ = self.alphar(rho / self.rhoc, self.Tc / T)
        return rho * self.R * T * (1 + ard)

    def cp0(self, T):
        return self.R * (self.cv0R(T) + 1.0)

    def h0(self, T):
        if T not in self._h0:
            self._h0[T] = integrate.quad(self.cp0, self.T1, T, epsabs=1e-10, epsrel=1e-13)[0]
        return self._h0[T]

    def s0v(self, T):
        """Integral of cv0/T from T1 (the ideal-gas entropy at constant density)."""
        if T not in self._s0:
            self._s0[T] = integrate.quad(lambda x: self.R * self.cv0R(x) / x, self.T1, T,
                                         epsabs=1e-12, epsrel=1e-13)[0]
        return self._s0[T]

    def enthalpy(self, T, rho):
        _, ard, art = self.alphar(rho / self.rhoc, self.Tc / T)
        return self.h0(T) + self.R * T * (art + ard)

    def entropy(self, T, rho):
        ar, _, art = self.alphar(rho / self.rhoc, self.Tc / T)
        return self.s0v(T) - self.R * math.log(rho) + self.R * (art - ar)

    def gibbs_reduced(self, T, rho):
        """g / RT up to a function of T alone."""
        ar, ard, _ = self.alphar(rho / self.rhoc, self.Tc / T)
        return math.log(rho) + ar + ard

    # ---- densities ---------------------------------------------------------
    def spinodals(self, T):
        """(rho at the vapour spinodal, rho at the liquid spinodal), or None above Tc."""
        rho = self.rhoc * np.logspace(-7, math.log10(3.6), 6000)
        p = self.pressure(T, rho)
        dp = np.diff(p)
        falling = np.nonzero(dp <= 0)[0]
        if falling.size == 0:
            return None
        return rho[falling[0]], rho[falling[-1] + 1]

    def density(self, T, p, phase):
        """Density at (T, p) on the vapour ('v') or liquid ('l') branch; above
        the critical temperature the single root."""
        sp = self.spinodals(T)
        f = lambda r: self.pressure(T, r) - p
        if sp is None:
            lo, hi = 0.5 * p / (self.R * T), 4.2 * self.rhoc
            # A fluid compressed beyond Z = 2 lies below that start (R502 at
            # 1.02 Tc and 74 MPa: Z 2.0), one beyond 4.2 rho_c above the end.
            while f(lo) > 0 and lo > 1e-9 * self.rhoc:
                lo *= 0.5
            while f(hi) < 0 and hi < 6 * self.rhoc:
                hi *= 1.05
            return optimize.brentq(f, lo, hi, xtol=1e-14, rtol=1e-14, maxiter=500)
        if phase == "v":
            lo, hi = 0.5 * p / (self.R * T), sp[0]
        else:
            lo, hi = sp[1], 3.6 * self.rhoc
            # A cold liquid may lie beyond it (R407C at 144 K: 3.61 rho_c).
            while f(hi) < 0 and hi < 6 * self.rhoc:
                hi *= 1.05
        return optimize.brentq(f, lo, hi, xtol=1e-14, rtol=1e-14, maxiter=500)

    def saturation(self, T):
        """Maxwell criterion: (p, rho liquid, rho vapour)."""
        sp = self.spinodals(T)
        if sp is None:
            raise ValueError("no saturation above the critical temperature")
        pmax = self.pressure(T, sp[0])
        pmin = max(self.pressure(T, sp[1]), pmax * 1e-8)

        def dg(p):
            rl = self.density(T, p, "l")
            rv = self.density(T, p, "v")
            return self.gibbs_reduced(T, rl) - self.gibbs_reduced(T, rv)
        p = optimize.brentq(dg, pmin * (1 + 1e-12), pmax * (1 - 1e-12), xtol=1e-13, rtol=1e-14, maxiter=500)
        return p, self.density(T, p, "l"), self.density(T, p, "v")

    def ancillary(self, T, which):
        coefs = self.bubble if which == "bubble" else self.dew
        theta = 1 - T / self.Tc
        return self.pc_anc * math.exp(self.Tc / T * sum(N * theta ** t for N, t in coefs))

    # ---- absolute h and s from the file's ideal part (its reference state) ----
    def ideal_alpha0(self, tau):
        """alpha0 - ln(delta) and tau d(alpha0)/d tau, from the file's terms."""
        a0, a0t = 0.0, 0.0
        for r in self.ideal_terms:
            kind = r[0]
            if kind == "a1":
                a0 += float(r[1])
            elif kind == "a2":
                a0 += float(r[1]) * tau
                a0t += float(r[1]) * tau
            elif kind == "log_tau":
                a0 += float(r[1]) * math.log(tau)
                a0t += float(r[1])
            elif kind == "power":
                a, b = float(r[1]), float(r[2])
                a0 += a * tau ** b
                a0t += a * b * tau ** b
            elif kind == "pe":
                a, b = float(r[1]), float(r[2])
                a0 += a * math.log(1 - math.exp(-b * tau))
                a0t += a * b * tau / (math.exp(b * tau) - 1)
        return a0, a0t

    def absolute(self, T, rho):
        """(h in kJ/kg, s in kJ/(kg K)) on the file's reference state."""
        delta, tau = rho / self.rhoc, self.Tc / T
        a0, a0t = self.ideal_alpha0(tau)
        ar, ard, art = self.alphar(delta, tau)
        h = self.R * T * (1 + a0t + art + ard)
        s = self.R * (a0t + art - a0 - math.log(delta) - ar)
        return h / self.M, s / self.M

    def normal_boiling_point(self):
        return optimize.brentq(lambda T: self.saturation(T)[0] - 101.325, 0.35 * self.Tc, 0.9 * self.Tc, xtol=1e-10)

    def critical_point(self):
        """The equation's own critical point (T, rho, p): where the isotherm's
        least slope dp/drho near rhoc comes to zero."""
        def least_slope(T):
            rho = self.rhoc * np.linspace(0.6, 1.4, 4001)
            p = self.pressure(T, rho)
            k = int(np.argmin(np.diff(p)))
            r = optimize.minimize_scalar(
                lambda x: (self.pressure(T, x * 1.000001) - self.pressure(T, x * 0.999999)) / (2e-6 * x),
                bounds=(rho[max(k - 2, 0)], rho[min(k + 3, len(rho) - 1)]), method="bounded",
                options={"xatol": 1e-12})
            return r.fun, r.x
        T = optimize.brentq(lambda x: least_slope(x)[0], 0.97 * self.Tc, 1.03 * self.Tc, xtol=1e-9)
        rho = least_slope(T)[1]
        return T, rho, self.pressure(T, rho)

    def mbwr_pressure(self, T, rho):
        """Propane only: the published MBWR form (kPa), to check the reduced form."""
        b = self.mbwr
        R = 0.0831434
        g = 1.0 / self.rhoc ** 2
        r = rho
        e = math.exp(-g * r * r)
        P = (r * R * T
             + r ** 2 * (b[0] * T + b[1] * T ** 0.5 + b[2] + b[3] / T + b[4] / T ** 2)
             + r ** 3 * (b[5] * T + b[6] + b[7] / T + b[8] / T ** 2)
             + r ** 4 * (b[9] * T + b[10] + b[11] / T)
             + r ** 5 * b[12]
             + r ** 6 * (b[13] / T + b[14] / T ** 2)
             + r ** 7 * b[15] / T
             + r ** 8 * (b[16] / T + b[17] / T ** 2)
             + r ** 9 * b[18] / T ** 2
             + r ** 3 * (b[19] / T ** 2 + b[20] / T ** 3) * e
             + r ** 5 * (b[21] / T ** 2 + b[22] / T ** 4) * e
             + r ** 7 * (b[23] / T ** 2 + b[24] / T ** 3) * e
             + r ** 9 * (b[25] / T ** 2 + b[26] / T ** 4) * e
             + r ** 11 * (b[27] / T ** 2 + b[28] / T ** 3) * e
             + r ** 13 * (b[29] / T ** 2 + b[30] / T ** 3 + b[31] / T ** 4) * e)
        return P * 100.0  # bar to kPa


def self_check(folder):
    """Published values each reference equation must reproduce (see the
    headers of the coefficient files); raises AssertionError otherwise."""
    def near(a, b, rel):
        assert abs(a - b) <= rel * abs(b), (a, b)

    nh3 = Fluid("Ammonia", folder)
    p, rl, rv = nh3.saturation(273.15)
    near(p, 429.38, 2e-5)
    near(rl * nh3.M, 638.57, 2e-5)
    near(rv * nh3.M, 3.4567, 3e-5)
    hvap = (nh3.enthalpy(273.15, rv) - nh3.enthalpy(273.15, rl)) / nh3.M
    near(hvap, 1262.2, 1e-4)

    c3 = Fluid("Propane", folder)
    for T, rho in ((300.0, 0.5), (250.0, 12.0), (400.0, 6.0)):
        near(c3.pressure(T, rho), c3.mbwr_pressure(T, rho), 1e-9)
    p, rl, rv = c3.saturation(231.036)   # normal boiling point, Younglove-Ely
    near(p, 101.325, 3e-3)

    r123 = Fluid("R123", folder)
    p, rl, rv = r123.saturation(273.15)
    near(p, 32.65, 5e-4)
    near(rl * r123.M, 1526.1, 1e-4)
    near(rv * r123.M, 2.2417, 1e-4)

    r141b = Fluid("R141b", folder)
    near(r141b.saturation(300.0)[0], 84.1079, 2e-6)

    r404 = Fluid("R404A", folder)
    pb = r404.ancillary(300.0, "bubble")
    near(pb, 1316.91, 1e-5)
    near(r404.density(300.0, pb, "l"), 10.60497, 1e-6)
    near(r404.cp0(300.0), 84.533, 2e-5)
    r410 = Fluid("R410A", folder)
    pd = r410.ancillary(300.0, "dew")
    near(r410.density(300.0, pd, "v"), 0.95997, 2e-5)
    r507 = Fluid("R507A", folder)
    near(r507.pressure(250.0, 13.0), 12916.4, 1e-5)

    # R407C: Table V of Lemmon (2003); cp by a central difference of h
    # along the isobar (the caloric part the ranges' 25 kJ/kg rests on).
    r407 = Fluid("R407C", folder)
    near(r407.cp0(300.0), 70.945, 1e-5)
    pb, pd = r407.ancillary(300.0, "bubble"), r407.ancillary(300.0, "dew")
    near(pb, 1250.7, 5e-5)
    near(pd, 1075.7, 5e-5)
    rl, rv = r407.density(300.0, pb, "l"), r407.density(300.0, pd, "v")
    near(rl, 13.10230, 1e-6)
    near(rv, 0.53670, 2e-5)

    def cp(f, T, p, phase, d=1e-3):
        return (f.enthalpy(T + d, f.density(T + d, p, phase)) - f.enthalpy(T - d, f.density(T - d, p, phase))) / (2 * d)
    near(cp(r407, 300.0, pb, "l"), 133.31, 5e-5)
    near(cp(r407, 300.0, pd, "v"), 99.203, 2e-5)
    near(r407.pressure(250.0, 16.0), 25372.0, 2e-5)
    near(r407.pressure(r407.Tc, r407.rhoc), 4631.7, 1e-5)
    # Normal boiling (bubble) point 229.52 K, to its 0.005 K (dp/dT 4.3 kPa/K).
    near(r407.ancillary(229.52, "bubble"), 101.325, 2.5e-4)
    classic_check(folder)
    # R500 and R502: their components and the mixture model.
    import mixture_reference
    mixture_reference.self_check(folder)
    return True


# The classic records' references (tools/reference_equations), each against
# published values:
#   pc: P(Tc, rhoc) of the file's constants against its critical pressure;
#     the Bender equations are not held to their critical point (their own
#     lies 1.2-1.8 K above Tc for R13 and R114), so within 1 % only;
#   nbp: the normal boiling point: R11 23.77 C (296.92 K) and R14 -127.8 C
#     (145.3 K) as the encyclopaedia's infoboxes give them
#     (Trichlorofluoromethane, Carbon tetrafluoride), R12 243.4 K (ASHRAE
#     tables), R13 191.74 K (chemiopedia.com, chlorotrifluoromethane;
#     -81.5 C in the encyclopaedia), R114 3.5 C (the encyclopaedia's
#     1,2-Dichlorotetrafluoroethane infobox); the tolerance covers the
#     spread of the published values (R14's run from 145.1 to 145.3 K);
#   R11's vapour pressure 89 kPa at 20 C (the same infobox; its 131 kPa at
#     30 C lies 3.8 % above the equation and 3 % above Downing's published
#     equation, and is not used);
#   anchor: p at one (T, rho) as the source library evaluates the same
#     equation (its stored "hs_anchor" state), which catches a transcription
#     slip in any term;
#   R12 also against a printed saturation table (Moran and Shapiro,
#     Fundamentals of Engineering Thermodynamics, Table A-7E: -40, 0 and
#     100 F: 9.3076, 23.849, 131.86 psia; hfg 72.913, 68.750, 55.773 Btu/lbm;
#     a table of an older formulation: the equation gives 0.13-0.18 % less
#     pressure and 0.4-1.2 % more hfg);
CLASSIC = {
    # name: (pc tolerance, NBP K, NBP tolerance K, anchor T K, rho mol/L, p kPa)
    "R11": (1e-3, 296.92, 0.1, 518.221, 3.6296658, 7090.353600671449),
    "R12": (1e-3, 243.4, 0.05, 423.632, 4.205503130349922, 6687.504662641632),
    "R13": (1e-2, 191.74, 0.05, 332.068, 5.013882, 6265.436576190609),
    "R14": (1e-2, 145.3, 0.25, 250.261, 6.39847746, 6118.662656716039),
    "R114": (1e-2, 276.65, 0.15, 460.713, 3.05388, 5368.000197614327),
}


def classic_check(folder):
    def near(a, b, tol):
        assert abs(a - b) <= tol, (a, b, tol)

    for name, (pc_tol, nbp, nbp_tol, Ta, ra, pa) in CLASSIC.items():
        f = Fluid(name, folder)
        near(f.pressure(f.Tc, f.rhoc) / f.pc_anc, 1.0, pc_tol)
        near(f.normal_boiling_point(), nbp, nbp_tol)
        near(f.pressure(Ta, ra) / pa, 1.0, 1e-7)
        # The reference state the file's a1, a2 give.
        if name == "R14":
            T0 = f.normal_boiling_point()
            h0, s0 = 0.0, 0.0
        else:
            T0, h0, s0 = 273.15, 200.0, 1.0
        h, s = f.absolute(T0, f.saturation(T0)[1])
        near(h, h0, 1e-6)
        near(s, s0, 1e-9)
    near(Fluid("R11", folder).saturation(293.15)[0] / 89.0, 1.0, 1e-2)
    r12 = Fluid("R12", folder)
    for T_F, p_psia, hfg_btu in ((-40.0, 9.3076, 72.913), (0.0, 23.849, 68.750), (100.0, 131.86, 55.773)):
        T = (T_F + 459.67) / 1.8
        p, rl, rv = r12.saturation(T)
        near(p / (p_psia * 6.894757293168361), 1.0, 2e-3)
        near((r12.absolute(T, rv)[0] - r12.absolute(T, rl)[0]) / (hfg_btu * 2.326), 1.0, 1.5e-2)
    return True


if __name__ == "__main__":
    import sys
    # [FOLDER]: the reference equations' folder, by default ../shared/data/helmholtz.
    self_check(sys.argv[1] if len(sys.argv) > 1 else None)
    print("reference equations reproduce their published values")
