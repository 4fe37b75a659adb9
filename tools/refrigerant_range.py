#!/usr/bin/python3
"""Where each classic refrigerant record holds against its reference equation.

A record holds at a state while its own equation gives, at the same T and P,
a volume within 10 % and an enthalpy (from the dilute gas at Tc) within
25 kJ/kg of its reference equation: the records' criterion. The range is
measured both ways, on the record's own states:

- above Tc, along each isotherm from the dilute gas (0.05 rho_c) up the
  record's density in steps of 0.005 rho_c, as long as its equation gives a
  stable fluid (dP/dv < 0): rhomax/rhoc at T/Tc is the last density before
  the first state that fails, too dense or too light against the reference
  at that pressure (the earlier measurement kept the largest density that
  passed, and a band that failed below it was answered); since, the scan
  goes on to 3 rho_c (a failure beyond 20 Pc ends it), rhomax is the last
  density of the last stretch that holds, and the failures below it are a
  band (rhobandlo/rhobandhi) that the program refuses;
- below Tc, the compressed liquid (the saturated liquid of T moved by
  J2 (P - Psat) v): Pliqmax/Pc at T/Tc is the last pressure, up the isotherm
  from the saturation pressure in steps of 0.005 Pc, before the first that
  fails;
- the highest temperature: up to 1.8 Tc, the last grid temperature at which
  the dilute gas and the states up to rho_c hold.

References: the published equations in the reference folder (as
tools/refrigerant_reference.py evaluates them) and, for R22 and R134a, the
program's own data files of R22_ha and R134a_ha (Wagner-Marx-Pruss 1993,
Tillner-Roth-Baehr 1994, complete with their ideal parts).

    tools/refrigerant_range.py [REFERENCE_DIR] [--write] [fluid ...]

prints the rows 'range' of each record with the first state that fails; with
--states NAME T,P ... the reference's v and h at those states (K, kPa); with
--wet NAME ... the qualities whose two-phase state holds at temperatures up
to Tc (against the reference's phase equilibrium; a pseudo-pure equation's
phases at its own bubble and dew pressures); with --judge [FILE] whether the
record holds the saturated and two-phase states FILE lists (by default
tests/refrigerants/quality_judgements.tsv, which the tests read); with
--write it puts them, and their header, in data/refrigerants in place of the
ones there; with --write-wet only the quality rows (wetxmin, wetxmax).
REFERENCE_DIR: the folder of the published reference equations, by default
../shared/data/helmholtz (the folder shared/data/helmholtz beside the
repository's; the references it has not are read from tools/reference_equations).
Needs python3-numpy and python3-scipy.
"""

import math
import os
import sys

from scipy import optimize

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import refrigerant_fit as fit  # noqa: E402
import refrigerant_reference as ref  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "data")

V_LIMIT = 0.10     # relative, volume
H_LIMIT = 25.0     # kJ/kg, enthalpy from the dilute gas at Tc

FT3LB = 0.062427961   # m3/kg per ft3/lbm
BTULB = 2.326         # kJ/kg per Btu/lbm
PSIA = 6.894757293168361

SUPER = [1.0, 1.0001, 1.0005, 1.001, 1.002, 1.005, 1.01, 1.02, 1.03, 1.04, 1.05, 1.075, 1.1, 1.125, 1.15,
         1.2, 1.25, 1.3, 1.35, 1.4, 1.45, 1.5, 1.6, 1.7, 1.8]
LIQUID = [0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 0.95, 0.98, 0.99, 0.995, 0.999, 0.9995, 0.9999]
# The highest liquid pressure measured, times Pc: a liquid that holds to it
# is given no limit (row value 1000).
LIQUID_TOP = 10.0
# The top of each supercritical isotherm: DENSE_TOP rho_c; a failure at a
# pressure beyond P_TOP Pc ends it (bands are looked for up to P_TOP).
DENSE_TOP = 3.0
P_TOP = 20.0


class HelmholtzFile:
    """A reference from the program's own data file (ideal part and
    residual terms), in the units of refrigerant_reference.Fluid."""

    def __init__(self, path, Tc, rhoc_kg, R, M):
        self.Tc, self.M, self.R = Tc, M, R
        self.rhoc = rhoc_kg / M
        self.ideal, self.terms = ref.read_program_helmholtz(path)
        self._h0 = None

    alphar = ref.Fluid.alphar
    pressure = ref.Fluid.pressure
    spinodals = ref.Fluid.spinodals
    density = ref.Fluid.density
    saturation = ref.Fluid.saturation

    def gibbs_reduced(self, T, rho):
        ar, ard, _ = self.alphar(rho / self.rhoc, self.Tc / T)
        return math.log(rho) + ar + ard

    def enthalpy(self, T, rho):
        """h/(R T) = 1 + tau (a0_tau + ar_tau) + delta ar_delta, in kJ/kmol."""
        tau = self.Tc / T
        a0t = 0.0
        for kind, a, b in self.ideal:
            if kind == "lead":
                a0t += b
            elif kind == "logtau":
                a0t += a / tau
            elif kind == "power":
                a0t += a * b * tau ** (b - 1)
            elif kind == "planck":
                a0t += a * b / (math.exp(b * tau) - 1)
        _, ard, art = self.alphar(rho / self.rhoc, tau)
        return self.R * T * (1 + tau * a0t + art + ard)


def reference(name, folder):
    if name == "R22":
        return HelmholtzFile(os.path.join(DATA, "helmholtz", "r22_wagner_marx_pruss_1993.tsv"), 369.28, 520.0,
                             8.31451, 86.4686)
    if name == "R134a":
        return HelmholtzFile(os.path.join(DATA, "helmholtz", "r134a_tillner_roth_baehr_1994.tsv"), 374.1799, 508.0,
                             8.3144, 102.032)
    return ref.Fluid(name, folder)


def record(name):
    """The record's 98 entries (its 'range' rows left out)."""
    values = [0.0] * 98
    for raw in open(os.path.join(DATA, "refrigerants", name + ".tsv"), encoding="utf-8"):
        cells = raw.rstrip("\n").split("\t")
        if len(cells) < 3 or not cells[0].isdigit():
            continue
        values[int(cells[0])] = float(cells[2]) if cells[2] else 0.0
    return fit.MartinHou(values, fit.NUMBERS[name])


def narrow(good, bad, holds, steps):
    """An edge between a state that holds and one that fails, narrowed by
    steps bisections: (the last that holds, the first that fails)."""
    for _ in range(steps):
        mid = (good + bad) / 2
        if holds(mid):
            good = mid
        else:
            bad = mid
    return good, bad


def saturation_near(fluid, T, p0):
    """(rho', rho'') of the phase equilibrium of fluid at T found near the
    pressure p0 (kPa): the vapour's root up from the ideal gas, the liquid's
    down from 3.6 rho_c, and equal Gibbs energies bracketed about p0."""
    def root(p, phase):
        f = lambda r: fluid.pressure(T, r) - p
        if phase == "v":
            lo = 0.5 * p / (fluid.R * T)
            hi = lo
            while f(hi) < 0:
                lo, hi = hi, hi * 1.05
        else:
            hi = 3.6 * fluid.rhoc
            while f(hi) < 0:
                hi *= 1.05
            lo = hi
            while f(lo) > 0:
                lo, hi = lo * 0.995, lo
        return optimize.brentq(f, lo, hi, xtol=1e-14, rtol=1e-14, maxiter=500)

    def dg(p):
        return fluid.gibbs_reduced(T, root(p, "l")) - fluid.gibbs_reduced(T, root(p, "v"))
    a, b = p0 / 1.5, p0 * 1.5
    while dg(a) * dg(b) > 0:
        a, b = a / 1.5, b * 1.5
    p = optimize.brentq(dg, a, b, xtol=1e-13, rtol=1e-14, maxiter=500)
    return root(p, "l"), root(p, "v")


class Measure:
    def __init__(self, name, folder):
        self.name = name
        self.rec = record(name)
        self.ref = reference(name, folder)
        c = self.rec.c
        self.TcR, self.Pc, self.vc = c[42], c[41], c[43]
        self.Tc = self.TcR / 1.8
        # The dilute gas at Tc of each, 1 kPa.
        P0 = 1.0 / PSIA
        v0 = self.rec.volume(self.TcR, P0)
        self.h0 = self.rec.enthalpy(self.TcR, v0, P0) * BTULB
        # The highest temperature with two phases on the reference: a Bender
        # equation's own critical point lies off its reducing Tc (R13, R114
        # above it); up to there both of its branches are tried.
        self.ref_top = self.ref.Tc
        if name in ref.CLASSIC:
            self.ref_top = max(self.ref.Tc, self.ref.critical_point()[0])
        r0 = self.ref.density(self.Tc * (1 + 1e-9), 1.0, "v")
        self.h0ref = self.ref.enthalpy(self.Tc * (1 + 1e-9), r0) / self.ref.M

    def nearest_density(self, TK, PkPa, v_m3kg):
        """The reference's density at (T, P) nearer the record's volume, None
        where it has none."""
        # Below the reference's own Tc (the record's Tc lies a little off
        # it) the branch of the reference's isotherm nearer the record's
        # state: the same phase.
        roots = []
        for phase in ("v", "l"):
            try:
                roots.append(self.ref.density(TK, PkPa, phase))
            except Exception:
                pass
            if TK >= self.ref_top:
                break
        if not roots:
            return None
        return min(roots, key=lambda r: abs(math.log(v_m3kg * r * self.ref.M)))

    def deviation(self, TK, PkPa, v_m3kg, h_kJkg):
        """(relative v, h difference) against the reference at (T, P), or
        None where the reference has no such state."""
        rho = self.nearest_density(TK, PkPa, v_m3kg)
        if rho is None:
            return None
        vref = 1 / (rho * self.ref.M)
        href = self.ref.enthalpy(TK, rho) / self.ref.M - self.h0ref
        return v_m3kg / vref - 1, (h_kJkg - self.h0) - href

    def holds(self, d):
        return d is not None and abs(d[0]) <= V_LIMIT and abs(d[1]) <= H_LIMIT

    def supercritical(self, rT):
        """(rhomax/rhoc, the first failure) on the isotherm rT Tc."""
        TR = rT * self.TcR
        TK = TR / 1.8
        last, failure = 0.0, None
        rr = 0.05
        while rr <= 3.0:
            v = self.vc / rr
            if self.rec.dpdv(TR, v) >= 0:
                failure = (rr, "unstable")
                break
            P = self.rec.pressure(TR, v)
            h = self.rec.enthalpy(TR, v, P)
            d = self.deviation(TK, P * PSIA, v * FT3LB, h * BTULB)
            if not self.holds(d):
                failure = (rr, d, P * PSIA)
                break
            last = rr
            rr = round(rr + 0.005, 6)
        return last, failure

    def isotherm(self, rT):
        """(rhomax/rhoc, band) on the isotherm rT Tc, up from the dilute gas
        (0.05 rho_c) in steps of 0.005 rho_c to DENSE_TOP rho_c, a failure
        where the record's pressure lies beyond P_TOP Pc ending it: rhomax
        is the last density of the last stretch that holds, band the (first,
        last) failing density of the failures below it (too dense, too light, or no stable fluid of the record's
        equation), None where none fails there, and the stretches that fail
        below rhomax (more than one where a holding stretch parts them)."""
        TR = rT * self.TcR
        TK = TR / 1.8
        def holds_at(rr):
            v = self.vc / rr
            P = self.rec.pressure(TR, v)
            if self.rec.dpdv(TR, v) >= 0 or P <= 0:
                return False, P
            h = self.rec.enthalpy(TR, v, P)
            return self.holds(self.deviation(TK, P * PSIA, v * FT3LB, h * BTULB)), P

        states = []
        rr = 0.05
        while rr <= DENSE_TOP + 1e-9:
            good, P = holds_at(rr)
            # Beyond P_TOP the first failure ends the scan, as it ended
            # every scan before bands were measured.
            if not good and P > P_TOP * self.Pc:
                break
            states.append((rr, good))
            rr = round(rr + 0.005, 6)
        last = max((r for r, good in states if good), default=0.0)
        edge = last
        if 0 < last < DENSE_TOP - 1e-9:
            # The grid density after the last that holds fails (or ended the
            # scan): the edge narrowed between them by bisection to
            # 0.005 / 2^10 rho_c and taken inward to 1e-5.
            edge, _ = narrow(last, last + 0.005, lambda r: holds_at(r)[0], 10)
            edge = math.floor(edge * 1e5 + 1e-9) / 1e5
        failing = []
        for r, good in states:
            if r >= last:
                break
            if good:
                continue
            if failing and abs(failing[-1][1] + 0.005 - r) < 1e-9:
                failing[-1][1] = r
            else:
                failing.append([r, r])
        band = None
        if failing:
            # Each edge narrowed between its failing grid density and the
            # holding one beside it, to 0.005 / 2^6 rho_c, and taken outward
            # to 1e-4 (the states between the grid points that fail are in
            # the band).
            lo, hi = failing[0][0], failing[-1][1]
            _, lo = narrow(lo - 0.005, lo, lambda r: holds_at(r)[0], 6)
            _, hi = narrow(hi + 0.005, hi, lambda r: holds_at(r)[0], 6)
            band = (math.floor(lo * 1e4) / 1e4, math.ceil(hi * 1e4) / 1e4)
        return edge, band, failing

    def vapour(self, rT):
        """Pvapmax/Pc of the vapour at rT Tc below Tc: up the isotherm from
        the dilute gas (Pd / 200) in steps of Pd / 200 to the dew pressure,
        the last pressure that holds before the first that fails, narrowed by
        bisection to 1e-4 Pc; None where all hold."""
        TR = rT * self.TcR
        TK = TR / 1.8
        Pd = self.rec.psat(TR, dew=self.rec.c[45] > 0.001)

        def holds_at(P):
            v = self.rec.volume(TR, P)
            if not abs(self.rec.pressure(TR, v) - P) <= 1e-4 * P or self.rec.dpdv(TR, v) >= 0:
                return False
            h = self.rec.enthalpy(TR, v, P)
            return self.holds(self.deviation(TK, P * PSIA, v * FT3LB, h * BTULB))

        steps = 200
        last = 0.0
        for k in range(1, steps + 1):
            P = Pd * k / steps
            if holds_at(P):
                last = P
                continue
            good, _ = narrow(last, P, holds_at, max(0, math.ceil(math.log2((P - last) / (5e-5 * self.Pc)))))
            return max(math.floor(good / self.Pc * 1e4 + 1e-9) / 1e4, 0.0001)
        return None

    def reference_phases(self, TK, Pb):
        """(v', h', v'', h'') of the reference (m3/kg, kJ/kg from the dilute
        gas at Tc) to hold the record's saturated phases against at TK, or
        None where the reference has no two phases there: a pseudo-pure
        equation's liquid at its bubble and vapour at its dew pressure (its
        ancillary equations, as tools/classic_reference_states.py takes
        them), otherwise the reference's own phase equilibrium (the records
        whose reference is a mixture model are held as blends, in wet). Pb
        (kPa), the record's bubble pressure, starts the search where a cold
        isotherm misleads it."""
        M = self.ref.M
        if getattr(self.ref, "bubble", None) and getattr(self.ref, "dew", None):
            # A pseudo-pure equation: its own bubble and dew pressures (its
            # ancillary equations, fitted to the blend's phase equilibrium;
            # the equation's Maxwell pressure is no phase equilibrium of a
            # blend), each phase on its branch there.
            if TK >= self.ref.Tc:
                return None
            try:
                rl = self.ref.density(TK, self.ref.ancillary(TK, "bubble"), "l")
                rv = self.ref.density(TK, self.ref.ancillary(TK, "dew"), "v")
            except Exception:
                return None
        else:
            if TK >= self.ref_top:
                return None
            try:
                _, rl, rv = self.ref.saturation(TK)
            except Exception:
                # A cold isotherm of a multi-parameter equation swings
                # through 1e11 kPa inside the dome (R22 at 0.5 Tc), which
                # the spinodal scan takes for the vapour's: the equilibrium
                # found from the record's own saturation pressure instead.
                rl, rv = saturation_near(self.ref, TK, Pb)
        return (1 / (rl * M), self.ref.enthalpy(TK, rl) / M - self.h0ref,
                1 / (rv * M), self.ref.enthalpy(TK, rv) / M - self.h0ref)

    def wet_deviation(self, rT):
        """The deviation of the record's two-phase states at rT Tc (below
        Tc), as a function of the quality x: the record's state, as the
        program takes it (P = Pbubble + x (Pdew - Pbubble) for a blend,
        v = vf + x (vg - vf), h = h(T, vg, P) - (1 - x) L), against the
        reference's phases (reference_phases) mixed by the same quality;
        where the reference has no two phases at T, against its fluid of the
        same T and v (h alone). (relative v, h difference in kJ/kg), None
        where the reference has no such state."""
        TR = rT * self.TcR
        TK = TR / 1.8
        c = self.rec.c
        glide = c[45] > 0.001
        # A mixture model has a glide of its own where the record has none
        # (R500 at 0.4 Tc: bubble 51 % above dew): its phases are held like
        # a blend's, against the model at the record's T and P.
        blend = glide or type(self.ref).__name__ == "Mixture"
        Pb = self.rec.psat(TR)
        Pd = self.rec.psat(TR, dew=True) if glide else Pb
        vf = 1 / self.rec.liquid_density(TR)
        M = self.ref.M
        # A blend with a glide: its wet state's vapour is the record's at
        # the mixture's pressure, which a mixture of the reference's bubble
        # liquid and dew vapour does not have (R407C at 0.45 Tc, x = 0.1:
        # the record's vapour at 0.78 kPa against the reference's at its dew
        # pressure, 0.21 kPa). Each phase is held as the single-phase states
        # are: against the reference at the same T and P, the root nearer
        # the record's own volume; its liquid at the bubble pressure.
        phases = None if blend else self.reference_phases(TK, Pb * PSIA)
        if blend:
            rl = self.nearest_density(TK, Pb * PSIA, vf * FT3LB)
            liquid = None if rl is None else (1 / (rl * M), self.ref.enthalpy(TK, rl) / M - self.h0ref)

        def deviation(x):
            P = Pb + x * (Pd - Pb)
            vg = self.rec.volume(TR, P)
            L = self.rec.latent_heat(TR, vf, vg, P)
            v = (vf + x * (vg - vf)) * FT3LB
            h = (self.rec.enthalpy(TR, vg, P) - (1 - x) * L) * BTULB - self.h0
            if blend:
                rv = self.nearest_density(TK, P * PSIA, vg * FT3LB)
                if liquid is None or rv is None:
                    return None
                vl, hl = liquid
                vv, hv = 1 / (rv * M), self.ref.enthalpy(TK, rv) / M - self.h0ref
                vref, href = vl + x * (vv - vl), hl + x * (hv - hl)
            elif phases is None:
                vref, href = v, self.ref.enthalpy(TK, 1 / (v * M)) / M - self.h0ref
            else:
                vl, hl, vv, hv = phases
                vref, href = vl + x * (vv - vl), hl + x * (hv - hl)
            return v / vref - 1, h - href
        return deviation

    def wet(self, rT):
        """The qualities at rT Tc (below Tc) whose two-phase state holds
        (wet_deviation): (lowest, highest) quality that holds, each edge
        bisected to 1e-4 (one interval: a pure fluid's errors are linear in x
        over a positive volume; of a blend's the stretch below), None where
        none holds."""
        deviation = self.wet_deviation(rT)

        def holds(x):
            return self.holds(deviation(x))

        xs = [k / 100 for k in range(101)]
        flags = [holds(x) for x in xs]
        # The stretches of qualities that hold. A pure fluid's errors are
        # linear in x (one stretch); a blend's P moves with x, and its
        # vapour's volume with P, so two may part (R407C at 0.45 Tc: the
        # saturated liquid and 0.85-0.9): the one from the saturated
        # liquid is kept, else the one up to the saturated vapour, else the
        # longest.
        runs = []
        for k, ok in enumerate(flags):
            if ok and (k == 0 or not flags[k - 1]):
                runs.append([k, k])
            elif ok:
                runs[-1][1] = k
        if not runs:
            return None
        run = runs[0] if flags[0] else runs[-1] if flags[-1] else max(runs, key=lambda r: r[1] - r[0])
        lo, hi = xs[run[0]], xs[run[1]]
        if lo > 0:
            lo, _ = narrow(lo, lo - 0.01, holds, 7)
        if hi < 1:
            hi, _ = narrow(hi, hi + 0.01, holds, 7)
        return math.ceil(lo * 1e4 - 1e-9) / 1e4, math.floor(hi * 1e4 + 1e-9) / 1e4

    def liquid(self, rT):
        """(Pliqmax/Pc, the first failure) of the compressed liquid at rT Tc."""
        TR = rT * self.TcR
        TK = TR / 1.8
        Ps = self.rec.psat(TR)
        vf = 1 / self.rec.liquid_density(TR)
        # As the program takes the liquid (the two-phase state of x = 0 at
        # the bubble pressure): a blend's vg and h(T, vg, P) too at the bubble
        # pressure. (The vapour at the dew pressure with J2 Pbubble vg put h'
        # off by J2 (Pbubble - Pdew) vg: R407C 7 kJ/kg at 0.8 Tc, 95 at 0.4 Tc.)
        vg = self.rec.volume(TR, Ps)
        hf = self.rec.enthalpy(TR, vg, Ps) - self.rec.latent_heat(TR, vf, vg, Ps)
        uf = hf - fit.J2 * Ps * vf
        # From above both saturation pressures: between them the phases of
        # the record and the reference differ (their saturation equations
        # part by some parts in 1000 next to Tc), which is no test of the
        # liquid's volume.
        start = Ps
        if TK < self.ref.Tc:
            try:
                start = max(Ps, self.ref.saturation(TK)[0] / PSIA)
            except Exception:
                start = Ps
        last, failure = None, None
        k = 0
        while True:
            P = start * 1.0001 + k * 0.005 * self.Pc
            if P > LIQUID_TOP * self.Pc:
                return 1000.0, None
            h = uf + fit.J2 * P * vf
            d = self.deviation(TK, P * PSIA, vf * FT3LB, h * BTULB)
            if not self.holds(d):
                failure = (P / self.Pc, d)
                break
            last = P / self.Pc
            k += 1
        return last, failure


REFERENCES = {
    "Ammonia": "Ammonia_ha (Tillner-Roth, Harms-Watzenberg and Baehr 1993)",
    "Propane": "Propane_ha (Younglove and Ely 1987)",
    "R22": "R22_ha (Wagner, Marx and Pruss 1993)",
    "R134a": "R134a_ha (Tillner-Roth and Baehr 1994)",
    "R123": "Younglove and McLinden 1994",
    "R141b": "Lemmon and Span 2006",
    "R404A": "Lemmon 2003",
    "R507A": "Lemmon 2003",
    "R410A": "Lemmon 2003",
    "R407C": "Lemmon 2003",
}
# The references in tools/reference_equations (see refrigerant_reference).
REFERENCES.update({
    "R11": "Jacobsen, Penoncello and Lemmon 1992",
    "R12": "Marx, Pruss and Wagner 1992",
    "R13": "Platzer, Polt and Maurer 1990 (Bender form)",
    "R14": "Platzer, Polt and Maurer 1990 (Bender form)",
    "R114": "Platzer, Polt and Maurer 1990 (Bender form)",
})
# The blends' references: the multi-fluid mixture model (tools/mixture_reference.py).
REFERENCES.update({
    "R500": "the R12 + R152a mixture model (Bell and Lemmon 2016)",
    "R502": "the R22 + R115 mixture model (Bell and Lemmon 2016)",
})
NOTES = {
    "R22": "Measured again with the record's exponential term (f6 / (e^(alpha v) (1 + C' e^(alpha v))) in P), which the"
           " measurement before left out: it had the isotherms turn unstable from 0.9 rho_c next to Tc.",
    "R11": "The reference: tools/reference_equations/r11_jacobsen_penoncello_lemmon_1992.tsv (checked there).",
    "R12": "The reference: tools/reference_equations/r12_marx_pruss_wagner_1992.tsv (checked there).",
    "R13": "The reference: tools/reference_equations/r13_platzer_polt_maurer_1990.tsv (checked there). Its own critical point"
           " lies at 303.05 K and 3973 kPa (1.0035 Tc of this record): up to there both of its branches are tried, and the limits"
           " within 0.5 % of Tc rest on an equation that is itself uncertain there.",
    "R14": "The reference: tools/reference_equations/r14_platzer_polt_maurer_1990.tsv (checked there; its own critical point"
           " 227.40 K, 3762 kPa).",
    "R114": "The reference: tools/reference_equations/r114_platzer_polt_maurer_1990.tsv (checked there). Its own critical point"
            " lies at 420.61 K and 3352 kPa (1.0042 Tc of this record): up to there both of its branches are tried, and the limits"
            " within 0.5 % of Tc rest on an equation that is itself uncertain there.",
    "R500": "The reference: tools/reference_equations/r500_r12_r152a_bell_lemmon_2016.tsv, evaluated by tools/mixture_reference.py"
            " (checked there). Its saturated liquid is the bubble point of the blend's composition (fugacities equal in both"
            " phases; the bubble pressure lies above the dew pressure by 51 % at 0.4 Tc, 1.6 % at 0.61 Tc, 2e-6 at 0.79 Tc, 0.04-0.1 % from 0.9 Tc). Its own critical"
            " point lies at 374.58 K and 4153 kPa (0.9892 Tc and 0.932 Pc of this record, whose Tc is the published 105.5 C):"
            " the limits within 1.5 % of Tc rest on a model that is itself 4 K low there.",
    "R502": "The reference: tools/reference_equations/r502_r22_r115_bell_lemmon_2016.tsv, evaluated by tools/mixture_reference.py"
            " (checked there). Its saturated liquid is the bubble point of the blend's composition (fugacities equal in both"
            " phases; the bubble pressure lies above the dew pressure by 27 % at 0.4 Tc, 2.2 % at 0.65 Tc, 0.17 % at 0.84 Tc, 0.02-0.07 % from 0.9 Tc). Its own critical point lies at"
            " 355.39 K and 4052 kPa (1.0002 Tc and 0.994 Pc of this record).",
}

HEADER = """# Range (rows 'range'): where this record holds against the reference equation {ref},
#   measured both ways by tools/refrigerant_range.py with the records' criterion: a state is kept while its volume
#   at (T, P) lies within 10 % and its enthalpy (from the dilute gas at Tc) within 25 kJ/kg of the reference, too
#   dense or too light. rhomax/rhoc at T/Tc: above Tc, up the isotherm from the dilute gas (0.05 rho_c) in steps of
#   0.005 rho_c to 3 rho_c (a failure beyond 20 Pc ends it, as the first failure did before bands were measured),
#   the last density of the last stretch that holds, its edge narrowed by bisection to 1e-5 (linear between the rows, the last held beyond). rhobandlo/rhoc and rhobandhi/rhoc at T/Tc: the
#   first and the last failing density (too dense, too light, or no stable fluid of the record's equation) below
#   rhomax there, each edge narrowed by bisection between the grid's densities to 1e-4, the band refused between them (one band: where two failing stretches lie below rhomax, the holding
#   stretch between them is refused with them); linear between two rows, none below the first or above the last; a
#   row of 0 has none at its temperature, and between it and a row with a band that row's band holds. Pliqmax/Pc at T/Tc: below Tc, the compressed liquid up the isotherm
#   from above both saturation pressures in steps of 0.005 Pc, the last pressure before the first that fails (1000:
#   none fails up to 10 Pc; 0.0001: the liquid fails at once; linear between the rows, the last up to Tc).
#   Pvapmax/Pc at T/Tc: below Tc, where the vapour fails below its dew pressure, up the isotherm from the dilute gas in
#   steps of 1/200 of the dew pressure, the last pressure before the first that fails, narrowed by bisection to
#   1e-4 Pc (linear between the rows, the last up to Tc; none below the first, whose row is the dew pressure itself
#   where it holds to it; 0.02 of the refinement below is 0.005 Pc for it). Between two
#   grid temperatures a row is added where the line between them departs from the measurement at their midpoint by more
#   than 0.01 rho_c (the band at either edge, and halving to 2e-4 Tc where it opens or closes; 0.02 Pc for the liquid).
#   wetxmin and wetxmax at T/Tc: below Tc, the lowest and highest quality whose two-phase state holds (v = v' + x (v'' - v'),
#   h likewise, a blend's P between its bubble and dew pressures by x) against the reference's phases mixed by the same
#   quality: its phase equilibrium at T (a pseudo-pure equation's liquid at its bubble and vapour at its dew pressure,
#   from its ancillary equations; a blend with a glide, or a record whose reference is a mixture model, each phase
#   against the reference at the record's own T and P:
#   its liquid at the bubble pressure, its vapour at the mixture's pressure, the stretch of qualities from the saturated
#   liquid kept where two part), where the reference has no two phases at T its fluid of the same T and v; each
#   edge bisected to 1e-4, rows added where the line between two departs from the measurement at their midpoint by more
#   than 0.01, then moved inward by the most the lines leave the measured edges at 9 points between rows (1 and 0: none
#   holds); linear between the rows, the last held up to Tc; written from Tmin where any quality fails.
#   Temperatures from Tmin/Tc to Tmax/Tc times Tc: Tmax/Tc {tmax}, {why}.
"""


def refine(points, measure, tol, cap, departure=lambda v0, v1, vm: abs((v0 + v1) / 2 - vm)):
    """Rows between two grid temperatures where the line between them departs
    from the measurement at their midpoint by more than tol: the midpoint is
    added (and its halves looked at again) while the rows number fewer than
    cap (the program reads 32 of each kind; 64 quality rows). departure: how
    far the line's midpoint lies from the measurement (the larger of two
    edges' for the quality rows)."""
    points = list(points)
    i = 0
    while i + 1 < len(points):
        (t0, v0), (t1, v1) = points[i], points[i + 1]
        if len(points) < cap and t1 - t0 > 2e-4:
            tm = round((t0 + t1) / 2, 6)
            vm = measure(tm)
            if departure(v0, v1, vm) > tol:
                points.insert(i + 1, (tm, vm))
                continue
        i += 1
    return points


# The band rows the program reads (of each kind).
BAND_CAP = 64


def band_rows(temps, measure, tol, cap):
    """The rows of the failing band below rhomax: at the rhomax rows'
    temperatures, with rows added where the band opens or closes between
    two of them (halving the interval to 2e-4 Tc) and where the line between
    two rows departs from the measurement at their midpoint by more than tol
    at either edge. A temperature without a band that neighbours one with a
    band gets a row of 0 (the program holds the other row's band up to it)."""
    points = [(t, measure(t)) for t in temps]
    i = 0
    while i + 1 < len(points):
        (t0, b0), (t1, b1) = points[i], points[i + 1]
        if len(points) < cap and t1 - t0 > 2e-4 and (b0 is not None or b1 is not None):
            tm = round((t0 + t1) / 2, 6)
            bm = measure(tm)
            if (b0 is None) != (b1 is None) or bm is None or \
                    max(abs((b0[0] + b1[0]) / 2 - bm[0]), abs((b0[1] + b1[1]) / 2 - bm[1])) > tol:
                points.insert(i + 1, (tm, bm))
                continue
        i += 1
    rows = []
    for k, (t, b) in enumerate(points):
        near = [points[j][1] for j in (k - 1, k + 1) if 0 <= j < len(points)]
        if b is None and all(n is None for n in near):
            continue
        lo, hi = b if b is not None else (0.0, 0.0)
        rows.append(("rhobandlo/rhoc@T/Tc=%.7g" % t, "%.4f" % lo))
        rows.append(("rhobandhi/rhoc@T/Tc=%.7g" % t, "%.4f" % hi))
    return rows


# The temperatures of the quality rows: the liquid's, and more where the
# records part from their references (the bottom and the last 0.3 % below Tc).
WET = sorted(set(LIQUID + [0.45, 0.55, 0.97, 0.997, 0.998, 0.9998, 0.99999]))
# The quality rows the program reads.
WET_CAP = 64


def wet_rows(m):
    """The rows wetxmin/wetxmax of the record measured by m, [] where every
    quality holds at every temperature of WET."""
    measured = {}

    def edges(t):
        if t not in measured:
            w = m.wet(t)
            measured[t] = (1.0, 0.0) if w is None else w
        return measured[t]
    if all(edges(t) == (0.0, 1.0) for t in WET):
        return []
    points = refine([(t, edges(t)) for t in WET], edges, 0.01, WET_CAP,
                    lambda e0, e1, em: max(abs((e0[0] + e1[0]) / 2 - em[0]), abs((e0[1] + e1[1]) / 2 - em[1])))
    # Between two rows the lines must keep inside the measured edges: each
    # row's edges move inward by the most the lines beside it leave them.
    low = [e[0] for _, e in points]
    high = [e[1] for _, e in points]
    raise_low = [0.0] * len(points)
    lower_high = [0.0] * len(points)
    for k in range(len(points) - 1):
        (t0, e0), (t1, e1) = points[k], points[k + 1]
        up = down = 0.0
        for j in range(1, 10):
            f = j / 10
            lo, hi = edges(round(t0 + f * (t1 - t0), 9))
            if lo > hi:
                # None holds there: the lines must cross before it.
                up = max(up, 1.0)
                continue
            up = max(up, lo - (e0[0] + f * (e1[0] - e0[0])))
            down = max(down, (e0[1] + f * (e1[1] - e0[1])) - hi)
        for i in (k, k + 1):
            raise_low[i] = max(raise_low[i], up)
            lower_high[i] = max(lower_high[i], down)
    rows = []
    for k, (t, _) in enumerate(points):
        lo = min(low[k] + raise_low[k], 1.0)
        hi = max(high[k] - lower_high[k], 0.0)
        lo = math.ceil(lo * 1e4 - 1e-9) / 1e4
        hi = math.floor(hi * 1e4 + 1e-9) / 1e4
        rows.append(("wetxmin@T/Tc=%.7g" % t, "%.4f" % lo))
        rows.append(("wetxmax@T/Tc=%.7g" % t, "%.4f" % hi))
    return rows


def rows_of(name, folder):
    """The record's rows 'range' and the header above them."""
    m = Measure(name, folder)
    rows = []
    tmax, why = 1.8, "the dilute gas holds up to 1.8 Tc, the highest temperature measured"
    dense = []
    isotherms = {}

    def isotherm(t):
        if t not in isotherms:
            isotherms[t] = m.isotherm(t)
        return isotherms[t]
    for rT in SUPER:
        last, _ = m.supercritical(rT)
        if last <= 0:
            tmax = max(t for t in SUPER if t < rT)
            why = "beyond it not even the dilute gas holds"
            break
        dense.append((rT, isotherm(rT)[0]))
    dense = refine(dense, lambda t: isotherm(t)[0], 0.01, 32)
    rows += [("rhomax/rhoc@T/Tc=%.7g" % t, "%.5f" % v) for t, v in dense]
    rows += band_rows([t for t, _ in dense], lambda t: isotherm(t)[1], 0.01, BAND_CAP)

    measured = {}

    def liquid(t):
        """The limit at t, compared as LIQUID_TOP where none fails up to it."""
        last, _ = m.liquid(t)
        measured[t] = 0.0001 if last is None else last
        return min(measured[t], LIQUID_TOP)
    points = refine([(t, liquid(t)) for t in LIQUID], liquid, 0.02, 32)
    rows += [("Pliqmax/Pc@T/Tc=%.7g" % t, "0.0001" if measured[t] == 0.0001 else "%.3f" % measured[t])
             for t, _ in points]
    # The vapour below Tc: rows only where it fails below its dew pressure,
    # from the grid temperature before the first that fails (where the row
    # is the dew pressure itself: between two rows the dew curve, convex in
    # T, lies below their line).
    dew = {}

    def vapour(t):
        limit = m.vapour(t)
        TR = t * m.TcR
        dew[t] = m.rec.psat(TR, dew=m.rec.c[45] > 0.001) / m.Pc
        return dew[t] if limit is None else limit
    grid = [(t, vapour(t)) for t in LIQUID]
    first = next((k for k, (t, v) in enumerate(grid) if v < dew[t]), None)
    if first is not None:
        points = refine(grid[max(first - 1, 0):], vapour, 0.005, 32)
        rows += [("Pvapmax/Pc@T/Tc=%.7g" % t, "%.4f" % v) for t, v in points]
    rows += wet_rows(m)
    source = REFERENCES[name]
    lines = ["range\tTmin/Tc\t0.4\tgiven\tfamily", "range\tTmax/Tc\t%g\tmeasured\t%s" % (tmax, source)]
    lines += ["range\t%s\t%s\tmeasured\t%s" % (field, value, source) for field, value in rows]
    header = HEADER.format(ref=source, tmax=tmax, why=why)
    if name in NOTES:
        header += "#   " + NOTES[name] + "\n"
    return header, lines


def write(name, folder):
    """Puts the measured rows and their header in data/refrigerants/NAME.tsv
    in place of the ones there."""
    path = os.path.join(DATA, "refrigerants", name + ".tsv")
    text = open(path, encoding="utf-8").read().split("\n")
    start = next((i for i, line in enumerate(text) if line.startswith("# Range (rows 'range')")), None)
    fresh = start is None
    if fresh:
        # Never measured: the rows follow the record, after an empty line.
        while text and text[-1] == "":
            text.pop()
        start = len(text)
    kept = text[:start] + [line for line in text[start:] if not line.startswith("#") and not line.startswith("range\t")]
    header, lines = rows_of(name, folder)
    while len(kept) > start and kept[-1] == "":
        kept.pop()
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(kept[:start] + [""] * fresh + header.rstrip("\n").split("\n") + lines + kept[start:]) + "\n")


def write_wet(name, folder):
    """Puts only the quality rows (and the header that names them) in
    data/refrigerants/NAME.tsv, the other rows as they stand."""
    path = os.path.join(DATA, "refrigerants", name + ".tsv")
    text = open(path, encoding="utf-8").read().rstrip("\n").split("\n")
    start = next(i for i, line in enumerate(text) if line.startswith("# Range (rows 'range')"))
    first = next(i for i, line in enumerate(text) if line.startswith("range\t"))
    tmax = next(float(line.split("\t")[2]) for line in text if line.startswith("range\tTmax/Tc\t"))
    why = ("the dilute gas holds up to 1.8 Tc, the highest temperature measured" if tmax >= 1.8
           else "beyond it not even the dilute gas holds")
    source = REFERENCES[name]
    header = HEADER.format(ref=source, tmax="%g" % tmax, why=why)
    if name in NOTES:
        header += "#   " + NOTES[name] + "\n"
    m = Measure(name, folder)
    rows = ["range\t%s\t%s\tmeasured\t%s" % (field, value, source) for field, value in wet_rows(m)]
    kept = [line for line in text[first:] if not line.startswith("range\twetxm")]
    last = max(i for i, line in enumerate(kept) if line.startswith("range\t"))
    out = text[:start] + header.rstrip("\n").split("\n") + kept[:last + 1] + rows + kept[last + 1:]
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(out) + "\n")


def reference_states(name, folder, states):
    """For each (T K, P kPa): the record's own volume root there (reduced
    density) and the reference's v (m3/kg) and h (kJ/kg, from the dilute gas
    at Tc), as the tests take them."""
    m = Measure(name, folder)
    for TK, PkPa in states:
        TR, P = TK * 1.8, PkPa / PSIA
        # The record's root on its isotherm, in from the dilute gas (the
        # fitting module's volume gives an estimate where its iteration
        # fails).
        lo, hi = 0.01, DENSE_TOP
        for _ in range(200):
            mid = (lo + hi) / 2
            if m.rec.pressure(TR, m.vc / mid) < P:
                lo = mid
            else:
                hi = mid
        rho = m.ref.density(TK, PkPa, "v")
        print("%s\tT %.6g K\tP %.6g kPa\trecord rho/rhoc %.4f\treference v %.6g m3/kg\th %.2f kJ/kg" %
              (name, TK, PkPa, lo, 1 / (rho * m.ref.M), m.ref.enthalpy(TK, rho) / m.ref.M - m.h0ref))


JUDGEMENTS = os.path.join(HERE, "..", "tests", "refrigerants", "quality_judgements.tsv")

JUDGEMENT_HEADER = """# Whether each classic record's saturated or two-phase state holds against its reference equation at the states the
# tests ask about, judged apart from the program: written by tools/refrigerant_range.py --judge (the reference equations
# as tools/refrigerant_reference.py evaluates them, the record's formulas as tools/refrigerant_fit.py does). Add a
# state as a line "fluid<TAB>T_K<TAB>x" and run it again; do not edit the other columns.
# lowest, highest: the qualities whose two-phase state holds at T (the records' criterion, 10 % in v and 25 kJ/kg in h
#   from the dilute gas at Tc, against the reference's phases mixed by the same quality; Measure.wet), empty where none
#   holds; dv_percent, dh_kJ_per_kg: the record's state against the reference's at (T, x), empty where the reference
#   has none.
# verdict: 'holds' where x lies inside those qualities (1e-4 inside an edge that is not 0 or 1) at T and at every
#   temperature where the quality rows that make the line at T were held inside the measured edges (the rows were
#   moved inward by the most their lines leave those edges at 9 points between rows: the stretches from the row below
#   the one under T to the row above the one over T): the record must answer. 'fails' where x lies outside them at T
#   by more than 1e-4 (the edges' bisection): the record must refuse it (137). 'near' between the two, where the rows,
#   kept inside the measured edges at their neighbours, may refuse what holds at T itself: either.
fluid\tT_K\tx\tT_over_Tc\tlowest\thighest\tdv_percent\tdh_kJ_per_kg\tverdict
"""


def row_temperatures(name):
    """The reduced temperatures of the record's quality rows (wetxmin), as
    data/refrigerants/NAME.tsv holds them."""
    temps = []
    for raw in open(os.path.join(DATA, "refrigerants", name + ".tsv"), encoding="utf-8"):
        cells = raw.rstrip("\n").split("\t")
        if len(cells) > 2 and cells[0] == "range" and cells[1].startswith("wetxmin@T/Tc="):
            temps.append(float(cells[1].split("=")[1]))
    return sorted(temps)


def judge(path, folder):
    """Rewrites the judgement of every state listed in path (fluid, T_K, x)."""
    states = set()
    for raw in open(path, encoding="utf-8"):
        cells = raw.rstrip("\n").split("\t")
        if raw.startswith("#") or len(cells) < 3 or cells[0] == "fluid":
            continue
        states.add((cells[0], float(cells[1]), float(cells[2])))
    measures, intervals = {}, {}

    def interval(name, t):
        key = (name, round(t, 12))
        if key not in intervals:
            intervals[key] = measures[name].wet(t) if t < 1 else None
        return intervals[key]

    def inside(x, edges, margin):
        if edges is None:
            return False
        lo, hi = edges
        # The saturated phases are measured themselves; a quality between
        # them only to the edges' bisection.
        if (x == 0 and lo == 0) or (x == 1 and hi == 1):
            return True
        return (x >= lo + margin or (lo == 0 and x >= 0)) and (x <= hi - margin or (hi == 1 and x <= 1))

    lines = []
    for name, TK, x in sorted(states):
        if name not in measures:
            measures[name] = Measure(name, folder)
            measures[name].rows = row_temperatures(name)
        m = measures[name]
        t = TK / m.Tc
        edges = interval(name, t)
        d = m.wet_deviation(t)(x) if t < 1 else None
        # The temperatures where the rows about t were held inside the
        # measured edges: each row moved inward by the most the lines on
        # either side of it leave them at 9 points between rows, so the
        # three stretches from the row below the lower one to the row above
        # the upper one, their rows and 9 points between each two.
        k = sum(1 for r in m.rows if r <= t) - 1
        near = []
        if k >= 0:
            for a in range(max(k - 1, 0), min(k + 2, len(m.rows) - 1)):
                t0, t1 = m.rows[a], m.rows[a + 1]
                near += [round(t0 + j / 10 * (t1 - t0), 9) for j in range(11)]
            near = near or [m.rows[k]]
        if not inside(x, edges, -1e-4):
            verdict = "fails"
        elif inside(x, edges, 1e-4) and all(inside(x, interval(name, u), 1e-4) for u in near):
            verdict = "holds"
        else:
            verdict = "near"
        lines.append("%s\t%.12g\t%.12g\t%.9f\t%s\t%s\t%s\t%s\t%s" % (
            name, TK, x, t, "" if edges is None else "%.4f" % edges[0], "" if edges is None else "%.4f" % edges[1],
            "" if d is None else "%.3f" % (100 * d[0]), "" if d is None else "%.2f" % d[1], verdict))
        print(lines[-1], file=sys.stderr)
    with open(path, "w", encoding="utf-8") as f:
        f.write(JUDGEMENT_HEADER + "\n".join(lines) + "\n")


def main():
    # REFERENCE_DIR when the first argument is a folder; otherwise the shared one.
    folder, args = None, sys.argv[1:]
    if args and os.path.isdir(args[0]):
        folder, args = args[0], args[1:]
    if "--judge" in args:
        # --judge [FILE]: the judgements of the states FILE lists (by
        # default tests/refrigerants/quality_judgements.tsv), written anew.
        i = args.index("--judge")
        judge(args[i + 1] if len(args) > i + 1 else JUDGEMENTS, folder)
        return
    if "--wet" in args:
        # --wet NAME ...: the qualities whose two-phase state holds, by T.
        for name in args[args.index("--wet") + 1:]:
            m = Measure(name, folder)
            for rT in [0.4, 0.45, 0.5, 0.55, 0.6, 0.8, 0.9, 0.95, 0.96, 0.97, 0.98, 0.99, 0.995, 0.997, 0.998, 0.999, 0.9995, 0.9999]:
                print("%s\tT/Tc %g\tqualities that hold %s" % (name, rT, m.wet(rT)))
        return
    if "--states" in args:
        # --states NAME T,P ...: the reference's values at those states.
        i = args.index("--states")
        reference_states(args[i + 1], folder, [tuple(float(x) for x in a.split(",")) for a in args[i + 2:]])
        return
    if "--write-wet" in args:
        for name in [a for a in args if a != "--write-wet"] or list(REFERENCES):
            write_wet(name, folder)
        return
    writing = "--write" in args
    names = [a for a in args if a != "--write"] or list(REFERENCES)
    for name in names:
        if writing:
            write(name, folder)
            continue
        m = Measure(name, folder)
        print("# %s: Tc %.4f K, Pc %.2f kPa" % (name, m.Tc, m.Pc * PSIA))
        for rT in SUPER:
            last, failure = m.supercritical(rT)
            print("range\trhomax/rhoc@T/Tc=%g\t%.3f\t# first failure %s" % (rT, last, failure))
        for rT in LIQUID:
            last, failure = m.liquid(rT)
            print("range\tPliqmax/Pc@T/Tc=%g\t%s\t# first failure %s" % (rT, "none" if last is None else "%.3f" % last,
                                                                        failure))
        for rT in LIQUID:
            limit = m.vapour(rT)
            print("range\tPvapmax/Pc@T/Tc=%g\t%s" % (rT, "none" if limit is None else "%.4f" % limit))


if __name__ == "__main__":
    main()
