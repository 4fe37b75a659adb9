#!/usr/bin/env python3
"""Where the heat-capacity correlations of Air and the built-in ideal gases
(data/ideal_gases.tsv) hold against JANAF: the section cp_range of that file.

A correlation holds at T while its cp, as SpecHeat takes it (the difference
of h over T - 1 K and T + 1 K), lies within 2 % of JANAF's ideal-gas cp at T.
Each gas's row is the lowest temperature from which it holds all the way up
to 300 K: bisected to 0.001 K between the grid points of 0.5 K where it
fails and holds, and rounded up to 0.1 K.

JANAF's cp (kJ/kmol-K):
- from the lower limit of their range up (200 K; N2 and C3H8 300 K), the
  NASA 7-coefficient polynomials of GRI-Mech 3.0 (tools/janaf/thermo30.dat,
  the data of data/JANAF.DLP), which are fits to the JANAF tables;
- below that, and for SO2, which those data lack, the rigid-rotor
  harmonic-oscillator sums the JANAF tables are made from (translation,
  rotation, the fundamental vibrational wavenumbers below; for NO its
  2Pi(3/2) level 119.82 cm-1 above the ground level; for H2 the rotational
  levels of ortho and para hydrogen in equilibrium);
- for C2H6 below 200 K and C4H10, which those sums do not give (their
  internal rotations), the ideal parts of the reference equations: ethane
  (D. G. Friend, H. Ingham and J. F. Ely, J. Phys. Chem. Ref. Data 20 (1991)
  275, Table 5, as data/helmholtz/ethane_friend_ingham_ely_1991.tsv carries
  it) and n-butane (B. A. Younglove and J. F. Ely, J. Phys. Chem. Ref. Data
  16 (1987) 577, as ../shared/data/helmholtz carries it);
- Air: the molar mix of N2, O2 and Ar (0.7812, 0.2096, 0.0092, E. W. Lemmon
  et al., J. Phys. Chem. Ref. Data 29 (2000) 331) of the above, per kg of
  the program's molar mass 28.9669.
Where two of them overlap they agree to 0.3 % (printed by 'check').

Run by hand (python3 only, no packages):
  tools/ideal_gas_range.py rows     the rows of the section cp_range
  tools/ideal_gas_range.py sweep    every gas's cp error from 100 K
  tools/ideal_gas_range.py check    the sources against each other
  tools/ideal_gas_range.py table    tests/properties/data/ideal_gas_janaf_cp.tsv
  tools/ideal_gas_range.py count    the grid points of that table the
                                    correlations miss by more than 2 %
  tools/ideal_gas_range.py values   the values tests/properties take
"""

import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, HERE)

R = 8.31451       # NASA's gas constant, J/mol-K, with which its polynomials give cp / R
C2 = 1.438777     # second radiation constant, cm K
SHARE = 0.02

GAS_IDS = {"Air": 201, "CH4": 202, "C2H6": 203, "C3H8": 204, "C4H10": 205, "N2": 206, "O2": 207, "CO2": 208,
           "CO": 209, "H2": 210, "H2O": 211, "NO2": 212, "SO2": 213, "NO": 214}
# The real fluid of the same gas, where the program has one.
REAL_FLUID = {"CH4": "Methane", "C2H6": "Ethane", "C3H8": "Propane_ha", "C4H10": "n-Butane", "N2": "Nitrogen",
              "O2": "Oxygen", "CO2": "CarbonDioxide"}


# --- the program's correlations, as data/ideal_gases.tsv gives them -------

def _value(text):
    if "/" in text:
        a, b = text.split("/")
        return float(a) / float(b)
    return float(text)


def read_correlations():
    gases, section, header = {}, None, False
    for line in open(os.path.join(ROOT, "data", "ideal_gases.tsv")):
        line = line.rstrip("\n")
        if line.startswith("# section: "):
            section, header = line[11:].strip(), True
            continue
        if not line or line.startswith("#"):
            continue
        if header:
            header = False
            continue
        f = line.split("\t")
        if section == "gases":
            gases[int(f[2])] = dict(M=float(f[3]), perKg=f[9] == "kg", scale=float(f[10]), low=float(f[11]),
                                    cp=[], h=None)
        elif section == "cp":
            for pair in f[1:]:
                a, b = pair.split()
                gases[int(f[0])]["cp"].append((_value(a), _value(b)))
        elif section == "integrated" and f[1] == "h":
            terms = []
            for pair in f[2:]:
                a, b = pair.split()
                terms.append((_value(a), None if b == "ln" else _value(b)))
            gases[int(f[0])]["h"] = terms
    for g in gases.values():
        if g["h"] is None:
            g["h"] = [(a, None) if b == -1 else (a / (b + 1), b + 1) for a, b in g["cp"]]
    return gases


CORRELATIONS = read_correlations()


def correlation_h(gas, T):
    g = CORRELATIONS[GAS_IDS[gas]]
    x = T / g["scale"]
    return g["scale"] * sum(a * math.log(x) if b is None else a * x ** b for a, b in g["h"])


def correlation_cp(gas, T):
    """cp as SpecHeat takes it, kJ/kmol-K (Air kJ/kg-K)."""
    return (correlation_h(gas, T + 1) - correlation_h(gas, T - 1)) / 2


# --- JANAF ------------------------------------------------------------------

def read_nasa():
    """{name: (Tmin, Tmax, Tmid, upper a1..a7, lower a1..a7)} of thermo30.dat."""
    lines = open(os.path.join(HERE, "janaf", "thermo30.dat")).read().splitlines()
    out = {}
    k = 0
    while k < len(lines):
        line = lines[k]
        if len(line) >= 80 and line[79] == "1":
            name = line[:18].split()[0]
            tmin, tmax, tmid = float(line[45:55]), float(line[55:65]), float(line[65:75])
            text = "".join(lines[k + i][:75] for i in (1, 2, 3))
            nums = [float(text[15 * i:15 * i + 15]) for i in range(14)]
            out[name] = (tmin, tmax, tmid, nums[:7], nums[7:14])
            k += 4
        else:
            k += 1
    return out


NASA = read_nasa()
NASA_NAME = {"CH4": "CH4", "C2H6": "C2H6", "C3H8": "C3H8", "N2": "N2", "O2": "O2", "CO2": "CO2", "CO": "CO",
             "H2": "H2", "H2O": "H2O", "NO2": "NO2", "NO": "NO"}


def nasa_cp(name, T):
    tmin, tmax, tmid, up, lo = NASA[name]
    a = up if T >= tmid else lo
    return R * (a[0] + a[1] * T + a[2] * T ** 2 + a[3] * T ** 3 + a[4] * T ** 4)


def einstein(x):
    return x * x * math.exp(-x) / (1 - math.exp(-x)) ** 2 if x < 700 else 0.0


# Fundamental wavenumbers, cm-1 (with their degeneracies), as the JANAF tables
# list them; linear molecules have two rotational degrees of freedom.
RRHO = {
    "N2": (True, [(2329.9, 1)]),
    "O2": (True, [(1556.4, 1)]),
    "CO": (True, [(2143.2, 1)]),
    "NO": (True, [(1876.1, 1)]),
    "CO2": (True, [(667.4, 2), (1333.0, 1), (2349.2, 1)]),
    "H2O": (False, [(3657.1, 1), (1594.7, 1), (3755.9, 1)]),
    "CH4": (False, [(2917.0, 1), (1534.0, 2), (3019.0, 3), (1306.0, 3)]),
    "NO2": (False, [(1319.7, 1), (749.7, 1), (1616.9, 1)]),
    "SO2": (False, [(1151.4, 1), (517.7, 1), (1361.8, 1)]),
    "AR": None,
}


def h2_rotation(T):
    """cp_rot / R of hydrogen with ortho (odd J, nuclear weight 3) and para
    (even J) in equilibrium, as the JANAF table takes it, on the levels
    E_J = B J(J+1) - D J^2 (J+1)^2 (its 28.15, 27.45 and 28.34 kJ/kmol-K at
    100, 200 and 250 K)."""
    B, D = 59.322, 0.04713
    z = e1 = e2 = 0.0
    for J in range(16):  # the expansion in J holds to J = 15 (14000 cm-1)
        E = C2 * (B * J * (J + 1) - D * (J * (J + 1)) ** 2) / T
        w = (3 if J % 2 else 1) * (2 * J + 1) * math.exp(-E)
        z += w
        e1 += w * E
        e2 += w * E * E
    return e2 / z - (e1 / z) ** 2


def rrho_cp(name, T):
    if name == "AR":
        return 2.5 * R
    if name == "H2":
        return R * (2.5 + h2_rotation(T) + einstein(C2 * 4161.2 / T))
    linear, modes = RRHO[name]
    c = 3.5 if linear else 4.0
    c += sum(g * einstein(C2 * nu / T) for nu, g in modes)
    if name == "NO":
        x, r = C2 * 119.82 / T, 1.0  # two levels of equal weight
        c += x * x * r * math.exp(-x) / (1 + r * math.exp(-x)) ** 2
    return R * c


def _ideal_rows(path):
    rows, on = [], False
    for line in open(path):
        if line.startswith("# section: "):
            on = line.startswith("# section: ideal")
            head = True
            continue
        if not on or line.startswith("#") or not line.strip():
            continue
        if head:
            head = False
            continue
        term, a, b = line.rstrip("\n").split("\t")[:3]
        rows.append((term, float(a), _value(b)))
    return rows


def ideal_part_cp(path, Tc, T):
    """cp0 / R = 1 + cv0 / R of an ideal part alpha0(tau), tau = Tc / T."""
    tau = Tc / T
    tt = 0.0
    for term, a, b in _ideal_rows(path):
        if term == "logtau":
            tt -= a / tau ** 2
        elif term == "taulogtau":
            tt += a / tau
        elif term == "planck":
            e = math.exp(-b * tau)
            tt -= a * b * b * e / (1 - e) ** 2
        elif term == "power":
            tt += a * b * (b - 1) * tau ** (b - 2)
    return 1 - tau * tau * tt


def ethane_cp(T):
    return 8.31451 * ideal_part_cp(os.path.join(ROOT, "data", "helmholtz", "ethane_friend_ingham_ely_1991.tsv"),
                                   305.33, T)


def younglove_cp(name, T):
    """cp0 of Younglove and Ely (1987): cp0 / R = sum G_k T^(k-4), k = 1..7,
    + G8 u^2 e^u / (e^u - 1)^2, u = G9 / T, with R = 8.31434."""
    import shared_data
    G, on = {}, False
    for line in open(shared_data.file(name, "helmholtz")):
        f = line.rstrip("\n").split("\t")
        if f[:2] == ["k", "G"]:
            on = True
            continue
        if on:
            if len(f) < 2 or not f[0].isdigit():
                break
            G[int(f[0])] = float(f[1])
    c = sum(G[k] * T ** (k - 4) for k in range(1, 8)) + G[8] * einstein(G[9] / T)
    return 8.31434 * c


def janaf_cp(gas, T):
    """JANAF's ideal-gas cp at T, kJ/kmol-K (Air kJ/kg-K), from the source
    that covers T."""
    if gas == "Air":
        mix = 0.7812 * janaf_cp("N2", T) + 0.2096 * janaf_cp("O2", T) + 0.0092 * 2.5 * R
        return mix / CORRELATIONS[201]["M"]
    if gas == "C4H10":
        return younglove_cp("n_butane_younglove_ely_1987.tsv", T)
    name = NASA_NAME.get(gas)
    if name and T >= NASA[name][0]:
        return nasa_cp(name, T)
    if gas == "C2H6":
        return ethane_cp(T)
    if gas == "C3H8":
        return younglove_cp("propane_younglove_ely_1987.tsv", T)
    return rrho_cp(gas, T)


def error(gas, T):
    return correlation_cp(gas, T) / janaf_cp(gas, T) - 1


def lowest_holding(gas, top=300.0):
    """The lowest T (K) from which the correlation holds up to top, to 0.001 K
    (10 K when it holds all the way down to it)."""
    T = top
    while T > 10 and abs(error(gas, T - 0.5)) <= SHARE:
        T -= 0.5
    if T <= 10:
        return 10.0
    bad, ok = T - 0.5, T
    while ok - bad > 1e-3:
        mid = (ok + bad) / 2
        ok, bad = (mid, bad) if abs(error(gas, mid)) <= SHARE else (ok, mid)
    return ok


def rows():
    out = []
    for gas in GAS_IDS:
        T = math.ceil(lowest_holding(gas) * 10 - 1e-9) / 10
        out.append((GAS_IDS[gas], T, REAL_FLUID.get(gas, "-"), gas))
    return out


def main():
    what = sys.argv[1] if len(sys.argv) > 1 else "values"
    if what == "rows":
        for gid, T, fluid, gas in rows():
            print(f"{gid}\t{T:g}\t{fluid}")
    elif what == "sweep":
        Ts = [100, 125, 150, 175, 200, 225, 250, 260, 270, 280, 290, 300, 400, 600, 1000, 1500, 2000, 3000, 3500]
        print("gas    " + "".join(f"{T:>7}" for T in Ts) + "   (cp error against JANAF, %)")
        for gas in GAS_IDS:
            hi = CORRELATIONS[GAS_IDS[gas]]
            cells = []
            for T in Ts:
                try:
                    top = 6000 if gas not in ("C2H6", "C3H8", "C4H10", "SO2") else 1500
                    if gas == "C4H10" and T > 1500:
                        raise ValueError
                    cells.append(f"{100 * error(gas, T):+7.1f}" if T <= top else "      -")
                except (ValueError, ZeroDivisionError, OverflowError):
                    cells.append("      -")
            print(f"{gas:6} " + "".join(cells))
    elif what == "table":
        print("# JANAF's ideal-gas cp of Air and the built-in ideal gases from 100 K to 400 K, every 5 K: kJ/kmol-K")
        print("# (Air kJ/kg-K), for the sweep of tests/properties/ideal_gas_cp_range_test.cpp.")
        print("# Written by: tools/ideal_gas_range.py table (its sources named there). Do not edit: run it again.")
        print("gas\tT_K\tcp")
        for gas in GAS_IDS:
            for T in range(100, 401, 5):
                print(f"{GAS_IDS[gas]}\t{T}\t{janaf_cp(gas, T):.6f}")
        return
    elif what == "count":
        # The sweep's count as the correlations stood: answers more than 2 %
        # from JANAF on the table's grid (every one below each gas's limit).
        off = total = 0
        for gas in GAS_IDS:
            for T in range(100, 401, 5):
                total += 1
                off += abs(error(gas, T)) > SHARE
        print(f"{off} of {total} grid points more than 2 % from JANAF")
    elif what == "check":
        print("Sources against each other (per cent): NASA polynomials against the RRHO sums and the reference "
              "equations' ideal parts where both reach")
        for gas in ("N2", "O2", "CO", "NO", "CO2", "H2O", "CH4", "NO2", "H2"):
            name = NASA_NAME[gas]
            cells = [f"{T}: {100 * (rrho_cp(gas, T) / nasa_cp(name, T) - 1):+.2f}" for T in (200, 250, 300, 400)]
            print(f"  {gas:5} RRHO/NASA  " + "  ".join(cells))
        for T in (200, 250, 300, 400):
            print(f"  C2H6 Friend/NASA {T}: {100 * (ethane_cp(T) / nasa_cp('C2H6', T) - 1):+.2f}   "
                  f"C3H8 Younglove/NASA {max(T, 300)}: "
                  f"{100 * (younglove_cp('propane_younglove_ely_1987.tsv', max(T, 300)) / nasa_cp('C3H8', max(T, 300)) - 1):+.2f}")
        print("  SO2 RRHO at 298.15 K: %.3f; C4H10 Younglove at 298.15 K: %.3f" %
              (rrho_cp("SO2", 298.15), younglove_cp("n_butane_younglove_ely_1987.tsv", 298.15)))
        print("  N2 at 100 K: %.3f, H2 at 100 K: %.3f, 200 K: %.3f, NO at 100 K: %.3f" %
              (janaf_cp("N2", 100), janaf_cp("H2", 100), janaf_cp("H2", 200), janaf_cp("NO", 100)))
    else:
        print("cp as SpecHeat takes it and JANAF's, kJ/kmol-K (Air kJ/kg-K)")
        for gas, T in (("N2", 200), ("N2", 250), ("O2", 200), ("H2", 200), ("CH4", 200), ("CO2", 250), ("Air", 200),
                       ("N2", 300), ("NO2", 200)):
            print(f"  {gas} {T} K: {correlation_cp(gas, T):.6g} JANAF {janaf_cp(gas, T):.6g} "
                  f"({100 * error(gas, T):+.2f} %)")
        h2 = (correlation_h("H2", 200) - correlation_h("H2", 300))
        print(f"  H2 h(200 K) - h(300 K): {h2:.6g} kJ/kmol")


if __name__ == "__main__":
    main()
