#!/usr/bin/python3
"""The classic refrigerant records' reference equations on the property
sweep's grid, for the records whose reference the program does not carry as
a Helmholtz fluid (ammonia's and propane's, which it carries, are written
too: the sweep holds them against the program's, a check of this table).

The property sweep (tests/properties/property_sweep_test.cpp) holds each
classic record to its reference equation by the records' criterion (10 % in
v, 25 kJ/kg in h from the dilute gas at Tc) at T = rT Tc and P = rP Pc, with
the record's own Tc and Pc as the program gives them (entries 42 and 41 of
data/refrigerants/NAME.tsv, in R and psia, over 1.8 and times 6.894758 kPa
per psia). This writes, for every fluid registered in
refrigerant_reference.FLUIDS that has a record, the reference's state at
each of those (T, P):

- below the reference's critical temperature, its liquid where P lies above
  its saturation pressure (a blend's bubble pressure by its ancillary
  equation) and its vapour where P lies below it (a blend's dew pressure);
  a blend's state between the two is two-phase and not written, nor a state
  whose branch the reference does not reach;
- above it, the single root;
- at each T with two phases, the saturated liquid at the bubble pressure and
  the saturated vapour at the dew pressure (the Maxwell pressure of a pure
  fluid), which the sweep takes to leave out the band next to them;
- the dilute gas at Tc, 1 kPa, from which h is measured (h = 0 there).

Columns: fluid, T (K), P (kPa), v (m3/kg), h - h0 (kJ/kg), phase. The
records' ranges were measured to 1.8 Tc on the same equations
(tools/refrigerant_range.py), whatever each equation's published range: the
states beyond it are the equation's extrapolation, as there.

    tools/classic_reference_states.py [REFERENCE_DIR] [--out FILE] [fluid ...]

REFERENCE_DIR is the shared folder of coefficient files, by default
../shared/data/helmholtz (the folder shared/data/helmholtz beside the
repository's; the references not there are read from tools/reference_equations); FILE defaults to
tests/properties/data/classic_reference_states.tsv. The reference equations
are first checked against their published values
(refrigerant_reference.self_check), and the rows written are checked against
published states below (check_rows).
Needs python3-numpy and python3-scipy.
"""

import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import refrigerant_range  # noqa: E402
import refrigerant_reference as ref  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..")
RECORDS = os.path.join(ROOT, "data", "refrigerants")
OUT = os.path.join(ROOT, "tests", "properties", "data", "classic_reference_states.tsv")

# The sweep's grid (AgainstReference): T/Tc and P/Pc.
REDUCED_T = [0.9, 0.99, 0.999, 1.0, 1.0005, 1.001, 1.005, 1.01, 1.02, 1.05, 1.1, 1.2, 1.3, 1.5, 1.8]
REDUCED_P = [0.3, 0.8, 0.95, 0.99, 1.0, 1.01, 1.05, 1.2, 1.5, 2.0, 3.0]
# The bottom of the records' range, where the sweep holds their saturated
# and wet states (WetAgainstReference): saturated phases only.
SATURATED_ONLY_T = [0.4, 0.45, 0.5]
# The program's conversions of a record's Tc and Pc (variables/property_units.cpp).
RANKINE_PER_KELVIN = 1.8
KPA_PER_PSIA = 6.894758

# The references by the name of their publication, for the header.
SOURCES = {
    "Ammonia": "Tillner-Roth, Harms-Watzenberg and Baehr 1993",
    "Propane": "Younglove and Ely 1987",
    "R11": "Jacobsen, Penoncello and Lemmon 1992",
    "R12": "Marx, Pruss and Wagner 1992",
    "R13": "Platzer, Polt and Maurer 1990 (Bender form)",
    "R14": "Platzer, Polt and Maurer 1990 (Bender form)",
    "R114": "Platzer, Polt and Maurer 1990 (Bender form)",
    "R123": "Younglove and McLinden 1994",
    "R141b": "Lemmon and Span 2006",
    "R404A": "Lemmon 2003 (pseudo-pure)",
    "R407C": "Lemmon 2003 (pseudo-pure)",
    "R410A": "Lemmon 2003 (pseudo-pure)",
    "R507A": "Lemmon 2003 (pseudo-pure)",
}


def record_critical(name):
    """The record's (Tc K, Pc kPa) as the program gives them, or None
    for a fluid without a record."""
    path = os.path.join(RECORDS, name + ".tsv")
    if not os.path.exists(path):
        return None
    e = {}
    for raw in open(path, encoding="utf-8"):
        cells = raw.rstrip("\n").split("\t")
        if len(cells) >= 3 and cells[0] in ("41", "42"):
            e[cells[0]] = float(cells[2])
    return e["42"] / RANKINE_PER_KELVIN, e["41"] * KPA_PER_PSIA


# The references the program carries as Helmholtz fluids of its own (the
# sweep takes their single-phase states from the program): their phase
# equilibrium only, from the program's data files evaluated apart
# (tools/refrigerant_range.py), where the program's saturated states follow
# ancillary equations (R22_ha at 0.4 Tc: 0.1183 kPa, its equation's own
# phase equilibrium 0.1127).
PHASES_ONLY = {"R22": "Wagner, Marx and Pruss 1993 (data/helmholtz/r22_wagner_marx_pruss_1993.tsv)",
               "R134a": "Tillner-Roth and Baehr 1994 (data/helmholtz/r134a_tillner_roth_baehr_1994.tsv)"}


class Reference:
    """One record's reference equation in the sweep's units."""

    def __init__(self, name, folder):
        self.name = name
        self.phases_only = name in PHASES_ONLY
        if self.phases_only:
            self.f = refrigerant_range.reference(name, folder)
        else:
            # A model registered as a class of its own, else the module's Fluid.
            model = ref.FLUIDS[name]
            self.f = model(name, folder) if callable(model) else ref.Fluid(name, folder)
        self.record = refrigerant_range.record(name)
        self.Tc, self.Pc = record_critical(name)
        self.blend = bool(getattr(self.f, "bubble", None)) and bool(getattr(self.f, "dew", None))
        T0 = self.Tc * (1 + 1e-9)
        self.h0 = self.f.enthalpy(T0, self.f.density(T0, 1.0, "v")) / self.f.M

    def state(self, T, rho):
        """(v m3/kg, h - h0 kJ/kg)."""
        return 1.0 / (rho * self.f.M), self.f.enthalpy(T, rho) / self.f.M - self.h0

    def two_phase(self, T):
        """Whether the reference's isotherm has a loop (a Bender equation's
        own critical point lies off its reducing Tc); below Tc for a model
        that cannot tell."""
        if hasattr(self.f, "spinodals"):
            return self.f.spinodals(T) is not None
        return T < self.f.Tc

    def saturation(self, T):
        """(bubble P, liquid rho, dew P, vapour rho), or None where the
        reference has one phase or its saturation cannot be found (next to
        its critical point)."""
        if not self.two_phase(T):
            return None
        try:
            if self.blend and T < self.f.Tc:
                pb, pd = self.f.ancillary(T, "bubble"), self.f.ancillary(T, "dew")
                return pb, self.f.density(T, pb, "l"), pd, self.f.density(T, pd, "v")
            try:
                p, rl, rv = self.f.saturation(T)
            except (ValueError, RuntimeError, OverflowError):
                if T >= 0.9 * self.f.Tc:
                    raise
                # A cold isotherm that swings through 1e11 kPa inside the
                # dome (R22 at 0.5 Tc) misleads the spinodal scan: the
                # equilibrium found from the record's saturation pressure.
                rl, rv = refrigerant_range.saturation_near(
                    self.f, T, self.record.psat(T * RANKINE_PER_KELVIN) * refrigerant_range.PSIA)
                p = self.f.pressure(T, rv)
            return p, rl, p, rv
        except (ValueError, RuntimeError, OverflowError):
            return None

    def rows(self):
        out = [(self.Tc * (1 + 1e-9), 1.0, 1.0 / (self.f.density(self.Tc * (1 + 1e-9), 1.0, "v") * self.f.M), 0.0,
                "dilute gas")]
        for rT in SATURATED_ONLY_T:
            T = rT * self.Tc
            sat = self.saturation(T)
            if sat is not None:
                pb, rl, pd, rv = sat
                out.append((T, pb) + self.state(T, rl) + ("bubble",))
                out.append((T, pd) + self.state(T, rv) + ("dew",))
        for rT in REDUCED_T:
            T = rT * self.Tc
            sat = self.saturation(T)
            if sat is None and self.two_phase(T):
                continue    # a loop but no saturation found: no phase to take
            if sat is not None:
                pb, rl, pd, rv = sat
                out.append((T, pb) + self.state(T, rl) + ("bubble",))
                out.append((T, pd) + self.state(T, rv) + ("dew",))
            if self.phases_only:
                continue
            for rP in REDUCED_P:
                P = rP * self.Pc
                if sat is None:
                    phase, branch = "supercritical", "v"
                elif P > sat[0]:
                    phase, branch = "liquid", "l"
                elif P < sat[2]:
                    phase, branch = "vapour", "v"
                else:
                    continue    # between a blend's dew and bubble pressures
                try:
                    rho = self.f.density(T, P, branch)
                except (ValueError, RuntimeError):
                    continue    # beyond the end of that branch
                if not (rho > 0) or abs(self.f.pressure(T, rho) / P - 1) > 1e-9:
                    continue
                out.append((T, P) + self.state(T, rho) + (phase,))
        return out


def check_rows(folder):
    """Rows made the way the table's are, against published states: the
    saturated states of Lemmon (2003) Table V at 300 K (R407C bubble
    13.10230 and dew 0.53670 mol/L, M 86.2036), and the ammonia table of
    Tillner-Roth et al. (1993) at 273.15 K (v' 1/638.57, v'' 1/3.4567
    m3/kg, h'' - h' 1262.2 kJ/kg), each taken through Reference.saturation
    and Reference.state as the rows are."""
    def near(a, b, rel):
        assert abs(a / b - 1) <= rel, (a, b)

    r407 = Reference("R407C", folder)
    pb, rl, pd, rv = r407.saturation(300.0)
    near(r407.state(300.0, rl)[0], 1 / (13.10230 * 86.2036), 2e-5)
    near(r407.state(300.0, rv)[0], 1 / (0.53670 * 86.2036), 5e-5)
    nh3 = Reference("Ammonia", folder)
    pb, rl, pd, rv = nh3.saturation(273.15)
    near(nh3.state(273.15, rl)[0], 1 / 638.57, 2e-5)
    near(nh3.state(273.15, rv)[0], 1 / 3.4567, 3e-5)
    near(nh3.state(273.15, rv)[1] - nh3.state(273.15, rl)[1], 1262.2, 1e-4)


HEADER = """# The classic refrigerant records' reference equations on the property sweep's grid
# (tests/properties/property_sweep_test.cpp, AgainstReference): T = rT Tc, rT in {rt}; P = rP Pc, rP in {rp};
# Tc and Pc each record's own (entries 42 and 41 of data/refrigerants/NAME.tsv over 1.8 and times 6.894758).
# Written by: tools/classic_reference_states.py (the equations of ../shared/data/helmholtz and
# tools/reference_equations as tools/refrigerant_reference.py evaluates them, checked there against their published
# values, and the rows against published saturated states by check_rows). Do not edit: run it again.
# Below the reference's critical temperature its liquid above its bubble pressure, its vapour below its dew
# pressure (the Maxwell pressure of a pure fluid; a blend's ancillary bubble and dew equations); rows 'bubble'
# and 'dew' are its saturated phases at those pressures. h from the dilute gas at the record's Tc, 1 kPa (row
# 'dilute gas'). Beyond an equation's published range (to 1.8 Tc) its extrapolation, as the records' ranges were
# measured (tools/refrigerant_range.py). At the bottom of the records' range, rT in {st}, the saturated phases only.
# References:
{refs}fluid	T_K	P_kPa	v_m3_per_kg	h_minus_h0_kJ_per_kg	phase
"""


def main():
    args = sys.argv[1:]
    if args and args[0] in ("-h", "--help"):
        sys.exit(__doc__)
    # REFERENCE_DIR when the first argument is a folder; otherwise the shared one.
    folder = None
    if args and os.path.isdir(args[0]):
        folder, args = args[0], args[1:]
    out = OUT
    names = []
    i = 0
    while i < len(args):
        if args[i] == "--out":
            out = args[i + 1]
            i += 2
        else:
            names.append(args[i])
            i += 1
    ref.self_check(folder)
    check_rows(folder)
    names = names or [n for n in ref.FLUIDS if record_critical(n) is not None] + list(PHASES_ONLY)
    refs, lines = "", []
    for name in names:
        r = Reference(name, folder)
        if name in PHASES_ONLY:
            refs += "#   %s: %s, record Tc %.6f K, Pc %.4f kPa: saturated phases only\n" % (
                name, PHASES_ONLY[name], r.Tc, r.Pc)
        else:
            model = ref.FLUIDS[name]
            refs += "#   %s: %s (%s), record Tc %.6f K, Pc %.4f kPa\n" % (
                name, SOURCES.get(name, "see tools/refrigerant_reference.py"),
                getattr(model, "__name__", model), r.Tc, r.Pc)
        for T, P, v, h, phase in r.rows():
            lines.append("%s\t%.12g\t%.12g\t%.9g\t%.6f\t%s" % (name, T, P, v, h, phase))
        print("%s: done" % name, file=sys.stderr)
    os.makedirs(os.path.dirname(os.path.abspath(out)), exist_ok=True)
    with open(out, "w", encoding="utf-8") as f:
        f.write(HEADER.format(st=", ".join("%g" % x for x in SATURATED_ONLY_T), rt=", ".join("%g" % x for x in REDUCED_T), rp=", ".join("%g" % x for x in REDUCED_P),
                              refs=refs))
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
