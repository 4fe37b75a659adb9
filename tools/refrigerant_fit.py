#!/usr/bin/python3
"""Fits the refrigerant coefficient records that were never published to the
fluids' published reference equations of state, and writes every record of
the refrigerant family to data/refrigerants/.

Usage:
    tools/refrigerant_fit.py [CLASSIC_RECORDS_DIR REFERENCE_EQUATIONS_DIR [REPOSITORY]]

CLASSIC_RECORDS_DIR holds one record per fluid (entry, field, value, status;
R11.tsv ... R507A.tsv) with the given and published entries; the entries
marked not_found are filled here where a reference equation exists.
REFERENCE_EQUATIONS_DIR holds the reference equations read by
refrigerant_reference.py. Without them, the shared folders beside the
repository's: ../shared/data/classic and ../shared/data/helmholtz. Run once by hand; the program and its tests use the
written data only. Needs python3-numpy and python3-scipy (Debian packages).
Transport blocks (entries 66-94) that the family does not give are written
absent; tools/refrigerant_transport_fit.py fills them afterwards.

Every fitted record keeps the conventions of the family's kernels: English
units (R, psia, ft^3/lbm, Btu/lbm), the Martin-Hou equation of state with
k = 5.475 and no exponential term, the exponential vapour-pressure form, the
seven-term saturated-liquid density, cv0 = a + bT + cT^2 + dT^3 + f/T^2, and
h = s = 0 for the saturated liquid at -40 F (enthalpy and entropy constants
computed with the fitted record itself). Blends get bubble and dew pressures
fitted to their ancillary equations and a latent-heat correlation fitted to
h(dew vapour) - h(bubble liquid) of the reference equation.

Besides the records the tool writes tests/refrigerants/reference_states.tsv:
states of every fitted fluid computed with its reference equation, which the
tests compare with the program's own results.
"""

import math
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import refrigerant_reference as ref  # noqa: E402
import shared_data  # noqa: E402

# Unit conversions to the family's English units.
KPA_PER_PSIA = 6.894757293168361
FT3LB_PER_M3KG = 16.018463373960138
KJKG_PER_BTULB = 2.326
KJKGK_PER_BTULBR = 4.1868
J1 = 0.185053
J2 = 0.18509
T_REF_R = 419.67       # -40 F
T_REF_K = 233.15

# The records fitted here, with their family fluid numbers, and what each fit covers.
FITTED = {
    "Ammonia": 10, "R123": 11, "Propane": 15, "R141b": 20,
    "R410A": 22, "R404A": 23, "R507A": 24,
}
BLENDS = ("R410A", "R404A")           # solved with bubble and dew lines
EOS_GIVEN = ("R410A",)                # equation of state and cv0 published (converted)

PUBLISHED = ["R11", "R12", "R13", "R14", "R22", "R114", "R500", "R502", "R134a", "R407C"]
ALL = PUBLISHED[:8] + ["R134a", "Ammonia", "R123", "Propane", "R141b", "R407C", "R410A", "R404A", "R507A"]
NUMBERS = {"R11": 1, "R12": 2, "R13": 3, "R14": 4, "R22": 5, "R114": 6, "R500": 7, "R502": 8,
           "R134a": 9, "Ammonia": 10, "R123": 11, "Propane": 15, "R141b": 20, "R407C": 21,
           "R410A": 22, "R404A": 23, "R507A": 24}

LIQUID_EXPONENTS = [0.0, 1.0 / 3.0, 2.0 / 3.0, 1.0, 4.0 / 3.0, 0.5, 2.0]


# ---------------------------------------------------------------------------
# Records
# ---------------------------------------------------------------------------

def read_record(path):
    header, rows = [], []
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("#"):
                header.append(line)
            elif line.startswith("entry\t") or not line.strip():
                continue
            else:
                cells = line.split("\t")
                while len(cells) < 4:
                    cells.append("")
                rows.append([int(cells[0]), cells[1], cells[2], cells[3]])
    assert [r[0] for r in rows] == list(range(98)), path
    return header, rows


class MartinHou:
    """The family's kernels, as the program evaluates them (double precision)."""

    def __init__(self, c, number):
        self.c = [0.0 if v is None else v for v in c]
        self.number = number

    def _d(self, v):
        return min(max(v - self.c[15], 1e-5), 1e5)

    def E(self, T):
        return math.exp(-self.c[31] * T / self.c[42])

    def f(self, i, T):
        base = 16 + 3 * (i - 2)
        c = self.c
        return c[base] + c[base + 1] * T + c[base + 2] * self.E(T)

    def pressure(self, T, v):
        d = self._d(v)
        return self.c[14] * T / d + sum(self.f(i, T) / d ** i for i in range(2, 6)) + self._x6(T, v)

    def dpdv(self, T, v):
        d = self._d(v)
        slope = -self.c[14] * T / d ** 2 - sum(i * self.f(i, T) / d ** (i + 1) for i in range(2, 6))
        # The exponential term's slope, within |alpha v| <= 25 as the program has it.
        alpha, cp = self.c[32], self.c[33]
        w = alpha * v
        if w != 0 and abs(w) <= 25:
            ew, e2w = math.exp(w), math.exp(2 * w)
            slope -= self.f(6, T) * (alpha * ew + 2 * alpha * cp * e2w) / (ew + cp * e2w) ** 2
        return slope

    def _x6(self, T, v):
        """The exponential term f6 / (e^w (1 + C' e^w)), w = alpha v, within |w| <= 30
        (R11, R13, R14, R22, R502)."""
        w = self.c[32] * v
        if w == 0 or abs(w) > 30:
            return 0.0
        ew = math.exp(w)
        return self.f(6, T) / (ew * (1 + self.c[33] * ew))

    def _i6(self, v, limit):
        """The volume integral of the exponential term in h (limit 30) and s
        (limit 18), as the program has it; with C' = 0 (R11, R13, R14, R22)
        the term is f6 e^-w and its integral e^-w / alpha, the limit of the
        general form."""
        alpha, cp = self.c[32], self.c[33]
        w = alpha * v
        if w == 0 or abs(w) > limit:
            return 0.0
        if cp == 0:
            return math.exp(-w) / alpha
        return (math.exp(-w) - cp * math.log(1 + math.exp(-w) / cp)) / alpha

    def psat(self, T, dew=False):
        c = self.c
        o = 40 if dew else 0
        if self.number <= 8 and not dew:
            A, B, C, D, E, F = c[8:14]
            L = A + B / T + C * math.log10(T) + D * T
            if F - T > 0:
                L += E * ((F - T) / T) * math.log10(F - T)
            return math.exp(2.302585093 * L)
        A, B, C, D, E = c[8 + o:13 + o]
        t = 1 - T / c[42]
        return math.exp(A / T + B + C * T + D * (t ** 1.5 if t > 0 else 0.0) + E * T * T)

    def liquid_density(self, T):
        c = self.c
        t = max(1e-6, 1 - T / c[42])
        return sum(c[1 + k] * t ** e for k, e in enumerate(LIQUID_EXPONENTS))

    def enthalpy(self, T, v, P):
        c = self.c
        d = self._d(v)
        a, b, cc, dd, ff = c[34:39]
        h = a * T + b * T * T / 2 + cc * T ** 3 / 3 + dd * T ** 4 / 4 - ff / T + J1 * P * v
        I = self._i6(v, 30)
        h += J1 * (sum(c[16 + 3 * (i - 2)] / ((i - 1) * d ** (i - 1)) for i in range(2, 6)) + c[28] * I)
        h += J1 * self.E(T) * (1 + c[31] * T / c[42]) * (sum(
            c[18 + 3 * (i - 2)] / ((i - 1) * d ** (i - 1)) for i in range(2, 6)) + c[30] * I)
        return h + c[39]

    def entropy(self, T, v):
        c = self.c
        d = self._d(v)
        a, b, cc, dd, ff = c[34:39]
        s = a * math.log(T) + b * T + cc * T * T / 2 + dd * T ** 3 / 3 - ff / (2 * T * T)
        I = self._i6(v, 18)
        s += J1 * c[14] * math.log(d)
        s -= J1 * (sum(c[17 + 3 * (i - 2)] / ((i - 1) * d ** (i - 1)) for i in range(2, 6)) + c[29] * I)
        s += J1 * (c[31] / c[42]) * self.E(T) * (sum(c[18 + 3 * (i - 2)] / ((i - 1) * d ** (i - 1)) for i in range(2, 6))
                                                 + c[30] * I)
        return s + c[40]

    def latent_heat(self, T, vf, vg, P):
        c = self.c
        if round(c[45]) >= 1:
            t = 1 - T / c[42]
            g = (t ** 0.3333 if t > 0 else 0.0) - c[56]
            return sum(c[57 + k] * g ** k for k in range(5))
        if self.number <= 8:
            A, B, C, D, E, F = c[8:14]
            if F - T > 0:
                dlnp = 2.302585093 * (D - (B + E * F * math.log(F - T) / 2.302585093) / T ** 2) + (C - E) / T
            else:
                dlnp = 2.302585093 * (D - B / T ** 2) + (C - E) / T
        else:
            A, B, C, D, E = c[8:13]
            t = 1 - T / c[42]
            if t <= 0:
                t = 1e-6
            dlnp = -A / T ** 2 + C - 1.5 * D * math.sqrt(t) / c[42] + 2 * E * T
        return J1 * T * (vg - vf) * P * dlnp

    def saturated(self, T, x):
        """h and s of the two-phase state at T and x as the program's (T, x)
        routine gives them: the pressure is the bubble pressure plus x times
        (dew - bubble) for a blend."""
        P = self.psat(T)
        if self.c[45] > 0.001:
            P = P + x * (self.psat(T, dew=True) - P)
        vg = self.volume(T, P)
        vf = 1 / self.liquid_density(T)
        L = self.latent_heat(T, vf, vg, P)
        return self.enthalpy(T, vg, P) - (1 - x) * L, self.entropy(T, vg) - (1 - x) * L / T

    def volume(self, T, P):
        """The vapour root as the program's volume iteration finds it."""
        c = self.c
        if P - self.psat(T) > 1e-5 and T < c[42]:
            return 1 / self.liquid_density(T)
        for Z0 in (1.0, 0.4):
            v, steps = self._volume_iteration(T, P, Z0)
            if steps <= 50:
                return v
        return c[43] * (c[41] / P) * (T / c[42])

    def _volume_iteration(self, T, P, Z0):
        c = self.c
        R = c[14]
        Zc = c[41] * c[43] / (R * c[42])
        if P <= 0:
            P = 1.0
        v = R * T * Z0 / P
        vstart = v
        tol = 2e-5 * P if P > 1 else 1e-5 * vstart
        count = 0
        while True:
            dP = self.pressure(T, v) - P
            count += 1
            slope = self.dpdv(T, v)
            step = dP / slope
            vnew = v - step
            halvings = 0
            while 1e-20 < vnew < 1e-6 and v > 0 and halvings < 60:
                step /= 2
                vnew = v - step
                halvings += 1
            Z = P * vnew / (R * T)
            if Z < 0.9 * Zc:
                vnew = Zc * R * T / P
            v = vnew
            if (abs(dP) < tol and slope > 0) or Z < 0.05:
                v = 0.9 * vstart
                dP = 1.0
            if abs(dP) < tol or count > 50:
                return v, count


# ---------------------------------------------------------------------------
# Fitting
# ---------------------------------------------------------------------------

def lstsq(A, y, w):
    A = np.asarray(A, float)
    y = np.asarray(y, float)
    w = np.asarray(w, float)
    scale = np.sqrt((A * A).sum(axis=0))
    scale[scale == 0] = 1
    x = np.linalg.lstsq(A / scale * w[:, None], y * w, rcond=None)[0]
    return x / scale


class Fit:
    def __init__(self, name, given, reference_dir):
        self.name = name
        self.number = NUMBERS[name]
        self.fluid = ref.Fluid(name, reference_dir)
        self.c = given                  # 98 values, None where not found
        self.blend = name in BLENDS
        self.Tc = given[42]             # the record's critical temperature, R
        self.M = self.fluid.M
        f = self.fluid
        self.Tsat_lo = min(0.5 * f.Tc, 210.0)          # K
        self.Tsat_hi = 0.99 * f.Tc
        self.sat = {}
        # Weight of a residual internal energy (per Btu/lbm) against a
        # relative pressure deviation in the equation-of-state fit.
        self.u_weight = 1.0 / 2000.0
        # Densest supercritical state of the fit, times the critical density.
        self.rho_max = 0.35 if name in EOS_GIVEN else 1.0
        # Hottest state of the fit, times the critical temperature.
        self.T_max = 1.3

    # Reference values in the family's units -------------------------------
    def v_of(self, rho):
        return FT3LB_PER_M3KG / (rho * self.M)

    def saturation(self, T):
        """(p bubble, p dew, rho liquid, rho vapour) at T in K from the
        reference: Maxwell for pure fluids, the ancillaries for the blends
        (R507A, solved as a pure fluid, takes its bubble pressure)."""
        if T not in self.sat:
            f = self.fluid
            if f.bubble:
                pb = f.ancillary(T, "bubble")
                pd = f.ancillary(T, "dew") if self.blend else pb
                self.sat[T] = (pb, pd, f.density(T, pb, "l"), f.density(T, pd, "v"))
            else:
                p, rl, rv = f.saturation(T)
                self.sat[T] = (p, p, rl, rv)
        return self.sat[T]

    def h_ref(self, T, rho):
        """Btu/lbm with h = 0 for the saturated liquid at -40 F."""
        f = self.fluid
        rl0 = self.saturation(T_REF_K)[2]
        return (f.enthalpy(T, rho) - f.enthalpy(T_REF_K, rl0)) / self.M / KJKG_PER_BTULB

    def s_ref(self, T, rho):
        f = self.fluid
        rl0 = self.saturation(T_REF_K)[2]
        return (f.entropy(T, rho) - f.entropy(T_REF_K, rl0)) / self.M / KJKGK_PER_BTULBR

    def sat_temperatures(self, n=40):
        return list(np.linspace(self.Tsat_lo, self.Tsat_hi, n))

    # The fits ---------------------------------------------------------------
    def fit_ideal_cv(self):
        Ts = np.linspace(0.75 * self.Tsat_lo, 1.6 * self.fluid.Tc, 60)
        A, y = [], []
        for T in Ts:
            TR = 1.8 * T
            A.append([1, TR, TR ** 2, TR ** 3, 1 / TR ** 2])
            y.append(self.fluid.R * self.fluid.cv0R(T) / self.M / KJKGK_PER_BTULBR)
        x = lstsq(A, y, 1 / np.asarray(y))
        self.c[34:39] = list(x)

    def fit_vapour_pressure(self, dew=False):
        A, y = [], []
        for T in self.sat_temperatures():
            pb, pd, _, _ = self.saturation(T)
            TR = 1.8 * T
            t = 1 - TR / self.Tc
            A.append([1 / TR, 1, TR, t ** 1.5 if t > 0 else 0.0, TR * TR])
            y.append(math.log((pd if dew else pb) / KPA_PER_PSIA))
        x = lstsq(A, y, np.ones(len(y)))
        o = 48 if dew else 8
        self.c[o:o + 5] = list(x)
        self.c[o + 5] = 0.0

    def fit_liquid_density(self):
        """A1 is the critical density of the record (1 / vc), so that the
        liquid line ends at the critical point; A2 to A7 are fitted."""
        A, y = [], []
        rho_c = 1 / self.c[43]
        for T in self.sat_temperatures():
            rho = self.saturation(T)[2] * self.M * 0.062427960576144606  # kg/m3 -> lbm/ft3
            t = 1 - 1.8 * T / self.Tc
            A.append([t ** e for e in LIQUID_EXPONENTS[1:]])
            y.append(rho - rho_c)
        x = lstsq(A, y, 1 / (np.asarray(y) + rho_c))
        self.c[1:8] = [rho_c] + list(x)

    def vapour_states(self, dense=False):
        """(T K, rho mol/L) of the vapour and supercritical states of the
        equation-of-state fit, or (dense) of its deviation table."""
        f = self.fluid
        nT, nrho, nTs, nrhos = (48, 24, 32, 30) if dense else (24, 14, 16, 20)
        states = []
        for T in np.linspace(self.Tsat_lo, 0.99 * f.Tc, nT):
            rv = self.saturation(T)[3]
            for frac in np.geomspace(0.01, 1.0, nrho):
                states.append((T, frac * rv))
        for T in np.linspace(1.01 * f.Tc, self.T_max * f.Tc, nTs):
            for frac in np.geomspace(0.005, self.rho_max, nrhos):
                states.append((T, frac * f.rhoc))
        return states

    def fit_equation_of_state(self):
        f = self.fluid
        c = self.c
        if c[31] is None:
            c[31] = 5.475       # the exponent factor of most records
        R, b, k = c[14], c[15], c[31]
        A, y, w = [], [], []
        for T, rho in self.vapour_states():
            TR = 1.8 * T
            v = self.v_of(rho)
            d = v - b
            P = f.pressure(T, rho) / KPA_PER_PSIA
            E = math.exp(-k * TR / self.Tc)
            row = []
            for i in range(2, 6):
                row += [1 / d ** i, TR / d ** i, E / d ** i]
            A.append(row)
            y.append(P - R * TR / d)
            w.append(1 / P)
            # The residual internal energy, R T tau d(alpha_r)/d tau of the
            # reference, is what the equation gives through its A and C
            # terms: fitting it too keeps enthalpies right where the
            # pressure alone leaves the temperature functions loose.
            _, _, art = f.alphar(rho / f.rhoc, f.Tc / T)
            u_dep = f.R * T * art / self.M / KJKG_PER_BTULB
            urow = []
            for i in range(2, 6):
                g = J1 / ((i - 1) * d ** (i - 1))
                urow += [g, 0.0, g * E * (1 + k * TR / self.Tc)]
            A.append(urow)
            y.append(u_dep)
            w.append(self.u_weight)
        x = lstsq(A, y, w)
        c[16:28] = list(x)
        c[28:31] = [0.0, 0.0, 0.0]
        c[32:34] = [0.0, 0.0]

    def fit_latent_heat(self):
        A, y = [], []
        f = self.fluid
        for T in self.sat_temperatures():
            pb, pd, rl, rv = self.saturation(T)
            L = (f.enthalpy(T, rv) - f.enthalpy(T, rl)) / self.M / KJKG_PER_BTULB
            t = 1 - 1.8 * T / self.Tc
            g = t ** 0.3333
            A.append([1, g, g * g, g ** 3, g ** 4])
            y.append(L)
        x = lstsq(A, y, np.ones(len(y)))
        self.c[55] = 1.0
        self.c[56] = 0.0
        self.c[57:62] = list(x)

    def reference_constants(self):
        """h = s = 0 for the saturated liquid at -40 F, as the program's (T, x)
        routine computes it with this record."""
        c = self.c
        c[39] = 0.0
        c[40] = 0.0
        hf, sf = MartinHou(c, self.number).saturated(T_REF_R, 0.0)
        c[39] = -hf
        c[40] = -sf

    def run(self):
        if self.name not in EOS_GIVEN:
            self.fit_ideal_cv()
            self.fit_equation_of_state()
        self.fit_vapour_pressure()
        if self.blend:
            self.fit_vapour_pressure(dew=True)
            self.fit_latent_heat()
        self.fit_liquid_density()
        self.reference_constants()

    # Deviations ---------------------------------------------------------------
    def deviations(self):
        """Largest deviations of the fitted record from the reference equation
        and the table of reference states for the tests."""
        mh = MartinHou(self.c, self.number)
        f = self.fluid
        dev = dict(p=0.0, v=0.0, h=0.0, s=0.0, psat=0.0, pdew=0.0, rhof=0.0, hf=0.0, hg=0.0, sf=0.0, sg=0.0)
        where = {}

        critical = dict((k, 0.0) for k in dev)
        region = [False]

        def note(key, value, at):
            # The critical region (0.97 < T/Tc < 1.05 and 0.5 < rho/rhoc <
            # 1.5, and saturation above 0.97 Tc) is told apart: there the
            # form of the equation cannot follow the reference.
            target = critical if region[0] else dev
            if abs(value) > abs(target[key]):
                target[key] = value
                if not region[0]:
                    where[key] = at

        # Vapour and supercritical states by the program's two routes: from
        # (T, v) (pressure, enthalpy, entropy) and from (T, P) (volume,
        # enthalpy, entropy), on a denser grid than the fit's and on the
        # tests' states.
        test_vapour = [(r[1] / 1.8, 1 / (r[3] / FT3LB_PER_M3KG) / self.M) for r in self.test_states()
                       if r[0] in ("vapour", "supercritical")]
        for T, rho in self.vapour_states(dense=True) + test_vapour:
            region[0] = 0.97 <= T / f.Tc <= 1.05 and 0.5 <= rho / f.rhoc <= 1.5
            TR = 1.8 * T
            v = self.v_of(rho)
            P = f.pressure(T, rho) / KPA_PER_PSIA
            h = self.h_ref(T, rho)
            s = self.s_ref(T, rho)
            Pm = mh.pressure(TR, v)
            note("p", (Pm - P) / P, (T, rho))
            note("h", mh.enthalpy(TR, v, Pm) - h, (T, rho))
            note("s", mh.entropy(TR, v) - s, (T, rho))
            if TR < self.Tc and P > 0.98 * mh.psat(TR, dew=self.blend):
                continue  # at (T, P) so near the saturation line the model may be on its other side
            vm = mh.volume(TR, P)
            note("v", (vm - v) / v, (T, rho))
            note("h", mh.enthalpy(TR, vm, P) - h, (T, rho))
            note("s", mh.entropy(TR, vm) - s, (T, rho))
        for T in self.sat_temperatures(30) + [max(frac * f.Tc, self.Tsat_lo) for frac in (0.55, 0.7, 0.85, 0.95)]:
            region[0] = T / f.Tc > 0.97
            TR = 1.8 * T
            pb, pd, rl, rv = self.saturation(T)
            note("psat", (mh.psat(TR) - pb / KPA_PER_PSIA) / (pb / KPA_PER_PSIA), T)
            if self.blend:
                note("pdew", (mh.psat(TR, dew=True) - pd / KPA_PER_PSIA) / (pd / KPA_PER_PSIA), T)
            else:
                note("pdew", (mh.psat(TR) - pd / KPA_PER_PSIA) / (pd / KPA_PER_PSIA), T)
            rhof = rl * self.M * 0.062427960576144606
            note("rhof", (mh.liquid_density(TR) - rhof) / rhof, T)
            hf, sf = mh.saturated(TR, 0.0)
            hg, sg = mh.saturated(TR, 1.0)
            note("hg", hg - self.h_ref(T, rv), T)
            note("hf", hf - self.h_ref(T, rl), T)
            note("sg", sg - self.s_ref(T, rv), T)
            note("sf", sf - self.s_ref(T, rl), T)
        self.critical = critical
        return dev, where

    def test_states(self):
        """A table of states across liquid, vapour and saturation, in the
        family's units, from the reference equation."""
        f = self.fluid
        rows = []
        Tc = f.Tc
        for frac in (0.55, 0.7, 0.85, 0.95):
            T = max(frac * Tc, self.Tsat_lo)
            pb, pd, rl, rv = self.saturation(T)
            rows.append(("saturated_liquid", 1.8 * T, pb / KPA_PER_PSIA, self.v_of(rl), self.h_ref(T, rl), self.s_ref(T, rl)))
            rows.append(("saturated_vapour", 1.8 * T, pd / KPA_PER_PSIA, self.v_of(rv), self.h_ref(T, rv), self.s_ref(T, rv)))
            for pfrac in (0.2, 0.6):
                p = pfrac * pd
                rho = f.density(T, p, "v")
                rows.append(("vapour", 1.8 * T, p / KPA_PER_PSIA, self.v_of(rho), self.h_ref(T, rho), self.s_ref(T, rho)))
        for tfrac, rfrac in ((1.1, 0.3), (1.2, 0.8), (1.3, 1.0)):
            T = tfrac * Tc
            rho = min(rfrac, self.rho_max) * f.rhoc
            p = f.pressure(T, rho)
            rows.append(("supercritical", 1.8 * T, p / KPA_PER_PSIA, self.v_of(rho), self.h_ref(T, rho), self.s_ref(T, rho)))
        return rows


# ---------------------------------------------------------------------------
# Output
# ---------------------------------------------------------------------------

def fmt(x):
    return "%.12g" % x


STATUS_NOTES = [
    "status: given = the family's own value; sourced = published (literature below); converted = published and converted to these units;",
    "  fitted = fitted by tools/refrigerant_fit.py to the reference equation named below; absent = never published: a transport block",
    "  whose lower temperature limit is -1 is absent (Viscosity and Conductivity then report that no data are available);",
    "  unused = not read for this fluid.",
]
GENERIC = ("# Units:", "# status:", "#   not_found", "# R134a - fluid", "# R407C - fluid", "# R410A - fluid")


def write_record(path, name, header, rows, values, statuses, sources, notes):
    with open(path, "w", encoding="utf-8") as out:
        out.write("# %s: refrigerant coefficient record of fluid number %d, 98 entries (columns entry, field, value, status, source).\n"
                  % (name, NUMBERS[name]))
        out.write("# Units: T in R, P in psia, v in ft3/lbm, density lbm/ft3, h in Btu/lbm, s and cv in Btu/lbm-R; transport limits in K.\n")
        for line in STATUS_NOTES:
            out.write("# " + line + "\n")
        for line in header[1:]:
            if not line.startswith(GENERIC) and "only the given entries" not in line:
                out.write(line + "\n")
        for line in notes:
            out.write("# " + line + "\n")
        out.write("entry\tfield\tvalue\tstatus\tsource\n")
        for r in rows:
            e = r[0]
            out.write("%d\t%s\t%s\t%s\t%s\n" % (e, r[1], values[e], statuses[e], sources[e]))


TRANSPORT_LOWER_LIMITS = (67, 73, 83, 89)


def transport_absent(values, statuses, sources):
    """Unpublished transport entries: lower temperature limits -1 (the
    family's mark of a missing correlation), everything else 0."""
    for e in list(range(66, 79)) + list(range(82, 95)):
        if statuses[e] != "not_found":
            continue
        values[e] = "-1" if e in TRANSPORT_LOWER_LIMITS else "0"
        statuses[e] = "absent"
        sources[e] = "-"


def source_of(name, status):
    if status == "given":
        return "family"
    if status == "converted":
        return "Suva 410A bulletin"
    if status == "sourced":
        return "Downing 1974"
    return "-"


def main():
    if len(sys.argv) == 2:
        print(__doc__)
        return 2
    if len(sys.argv) < 3:
        classic, reference_dir = shared_data.folder("classic"), shared_data.folder("helmholtz")
    else:
        classic, reference_dir = sys.argv[1], sys.argv[2]
    repo = sys.argv[3] if len(sys.argv) > 3 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out_dir = os.path.join(repo, "data", "refrigerants")
    os.makedirs(out_dir, exist_ok=True)
    ref.self_check(reference_dir)
    summary = []
    test_rows = []
    for name in ALL:
        header, rows = read_record(os.path.join(classic, name + ".tsv"))
        values = [r[2] for r in rows]
        statuses = [r[3] for r in rows]
        sources = [source_of(name, st) for st in statuses]
        notes = []
        if name in FITTED:
            given = [float(v) if v != "" else None for v in values]
            fit = Fit(name, given, reference_dir)
            fit.run()
            reference_name = ref.FLUIDS[name].replace(".tsv", "")
            for e in range(98):
                if statuses[e] == "not_found" and not (66 <= e <= 94):
                    values[e] = fmt(fit.c[e])
                    statuses[e] = "fitted"
                    sources[e] = reference_name
            dev, where = fit.deviations()
            notes.append("Fitted entries: to the reference equation %s (helmholtz/%s: its literature and checks are in that file;" % (reference_name, ref.FLUIDS[name]))
            notes.append("  the ideal part and constants the file lacks are named in tools/refrigerant_reference.py), over saturation from")
            notes.append("  %.1f K to %.1f K and vapour and supercritical states from %.1f K to %.1f K up to %.2g times the critical density."
                         % (fit.Tsat_lo, fit.Tsat_hi, fit.Tsat_lo, fit.T_max * fit.fluid.Tc, fit.rho_max))
            if name in EOS_GIVEN:
                notes.append("  The published equation of state departs from the reference equation above about 0.4 times the critical density at")
                notes.append("  supercritical temperatures (-0.9 % in pressure at 0.43, -6 % at 0.57, negative pressures near the critical density).")
            if name in BLENDS:
                notes.append("  Bubble and dew pressures are fitted to the ancillary equations of the reference, the latent heat (entries 56-61, g0 = 0)")
                notes.append("  to h(dew vapour) - h(bubble liquid) of the reference equation at the same temperature.")
            if name == "R507A":
                notes.append("  Solved as a pure fluid: the vapour pressure is fitted to the bubble-pressure ancillary (the dew pressure is < 0.1 % lower).")
            notes.append("  Entries 1 (A1 = 1/vc), 39 and 40 (h = s = 0 for the saturated liquid at -40 F, computed with this record) follow from the others.")
            notes.append("Largest deviations from the reference equation in that range outside the critical region (and on the states of")
            notes.append("  tests/refrigerants/reference_states.tsv):")
            notes.append("  pressure at (T, v) %+.2f %%, volume at (T, P) %+.2f %%, enthalpy %+.2f Btu/lbm and entropy %+.4f Btu/lbm-R of vapour states;"
                         % (100 * dev["p"], 100 * dev["v"], dev["h"], dev["s"]))
            notes.append("  vapour (bubble) pressure %+.2f %%%s; saturated-liquid density %+.3f %%;"
                         % (100 * dev["psat"], (", dew pressure %+.2f %%" % (100 * dev["pdew"])) if fit.blend else "",
                            100 * dev["rhof"]))
            notes.append("  saturated liquid h %+.2f Btu/lbm and s %+.4f Btu/lbm-R, saturated vapour h %+.2f Btu/lbm and s %+.4f Btu/lbm-R."
                         % (dev["hf"], dev["sf"], dev["hg"], dev["sg"]))
            cr = fit.critical
            notes.append("  In the critical region (0.97 < T/Tc < 1.05 with 0.5 < rho/rhoc < 1.5, and saturation above 0.97 Tc) they reach:")
            notes.append("  pressure %+.2f %%, volume %+.1f %%, enthalpy %+.2f Btu/lbm, entropy %+.4f Btu/lbm-R; saturated liquid h %+.2f, vapour h %+.2f Btu/lbm."
                         % (100 * cr["p"], 100 * cr["v"], cr["h"], cr["s"], cr["hf"], cr["hg"]))
            notes.append("deviation limits: " + " ".join("%s=%.3g" % (k, abs(dev[k]) * 1.05) for k in
                                                         ("p", "v", "h", "s", "psat", "pdew", "rhof", "hf", "hg", "sf", "sg")))
            summary.append((name, dev))
            for kind, TR, P, v, h, sv in fit.test_states():
                test_rows.append((name, kind, TR, P, v, h, sv))
        transport_absent(values, statuses, sources)
        assert "not_found" not in statuses, name
        write_record(os.path.join(out_dir, name + ".tsv"), name, header, rows, values, statuses, sources, notes)
    with open(os.path.join(repo, "tests", "refrigerants", "reference_states.tsv"), "w", encoding="utf-8") as out:
        out.write("# States of the fitted refrigerant records computed with their reference equations by tools/refrigerant_fit.py.\n")
        out.write("# T in R, P in psia, v in ft3/lbm, h in Btu/lbm and s in Btu/lbm-R with h = s = 0 for the saturated liquid at -40 F.\n")
        out.write("fluid\tkind\tT\tP\tv\th\ts\n")
        for r in test_rows:
            out.write("%s\t%s\t%s\t%s\t%s\t%s\t%s\n" % (r[0], r[1], fmt(r[2]), fmt(r[3]), fmt(r[4]), fmt(r[5]), fmt(r[6])))
    for name, dev in summary:
        print(name, " ".join("%s=%.4g" % kv for kv in dev.items()))
    return 0


if __name__ == "__main__":
    sys.exit(main())
