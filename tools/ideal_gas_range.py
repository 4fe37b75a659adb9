#!/usr/bin/env python3
"""Where the heat-capacity correlations of Air and the built-in ideal gases
(data/ideal_gases.tsv) hold against JANAF, and the published data that answer
beyond: the sections cp_range and published of that file.

A correlation holds at T while its cp, as SpecHeat takes it (the difference
of h over T - 1 K and T + 1 K), lies within 2 % of JANAF's ideal-gas cp at T.
Each gas's row names the range about 300 K in which it holds without a
break: its lowest temperature, bisected to 0.001 K between the grid points of
0.5 K where it fails and holds and rounded up to 0.1 K, and its highest, up
to the top of the gas's published data, bisected the same way and rounded
down to 0.1 K.

The published data (section published) are NASA polynomials of cp0 / R,
one row per temperature interval, copied from their sources as written:
- GRI-Mech 3.0 (tools/janaf/thermo30.dat, the data of data/JANAF.DLP, fitted
  to the JANAF tables), for every gas it holds;
- the NASA Glenn coefficients (B. J. McBride, M. J. Zehe and S. Gordon,
  NASA/TP-2002-211556, 2002; tools/janaf/nasa_glenn_thermo.inp) for SO2 and
  n-butane, which GRI-Mech lacks, and for N2 and C3H8 from 200 K to 300 K,
  where GRI-Mech begins.
The program answers from the correlation within its row and from these data
beyond it, up to their top; Air has none (its correlation answers over its
range, with warning 146 above its highest temperature).

JANAF's cp (kJ/kmol-K) as this tool takes it:
- within the published data, the data above;
- below them (200 K), the rigid-rotor harmonic-oscillator sums the JANAF
  tables are made from (translation, rotation, the fundamental vibrational
  wavenumbers below; for NO its 2Pi(3/2) level 119.82 cm-1 above the ground
  level; for H2 the rotational levels of ortho and para hydrogen in
  equilibrium);
- for C2H6, C3H8 and C4H10 below 200 K, which those sums do not give (their
  internal rotations), the ideal parts of the reference equations: ethane
  (D. G. Friend, H. Ingham and J. F. Ely, J. Phys. Chem. Ref. Data 20 (1991)
  275, Table 5, as data/helmholtz/ethane_friend_ingham_ely_1991.tsv carries
  it), propane and n-butane (B. A. Younglove and J. F. Ely, J. Phys. Chem.
  Ref. Data 16 (1987) 577, as ../shared/data/helmholtz carries them);
- Air: the molar mix of N2, O2 and Ar (0.7812, 0.2096, 0.0092, E. W. Lemmon
  et al., J. Phys. Chem. Ref. Data 29 (2000) 331) of the above, per kg of
  the program's molar mass 28.9669, up to 3500 K, the top of O2's data.
Where two of them overlap they agree within 0.6 % (printed by 'check').
Enthalpies and entropies are the integrals of that cp from 298.15 K: of the
polynomials in closed form, of the sums below 200 K by Simpson's rule.

Run by hand (python3 only, no packages):
  tools/ideal_gas_range.py rows       the rows of the section cp_range
  tools/ideal_gas_range.py published  the rows of the section published
  tools/ideal_gas_range.py sweep      every gas's cp error from 100 K
  tools/ideal_gas_range.py check      the sources against each other
  tools/ideal_gas_range.py table      tests/properties/data/ideal_gas_janaf_cp.tsv
  tools/ideal_gas_range.py count      the grid points of that table the
                                      correlations alone miss by more than 2 %
  tools/ideal_gas_range.py values     the values tests/properties take
"""

import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, HERE)

R = 8.31451       # the gas constant the NASA polynomials give cp / R with, J/mol-K
C2 = 1.438777     # second radiation constant, cm K
SHARE = 0.02
T298 = 298.15

GAS_IDS = {"Air": 201, "CH4": 202, "C2H6": 203, "C3H8": 204, "C4H10": 205, "N2": 206, "O2": 207, "CO2": 208,
           "CO": 209, "H2": 210, "H2O": 211, "NO2": 212, "SO2": 213, "NO": 214}
# The real fluid of the same gas, where the program has one.
REAL_FLUID = {"CH4": "Methane", "C2H6": "Ethane", "C3H8": "Propane_ha", "C4H10": "n-Butane", "N2": "Nitrogen",
              "O2": "Oxygen", "CO2": "CarbonDioxide"}
# Air's data end with O2's.
AIR_TOP = 3500.0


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


# --- the published data ------------------------------------------------------

def _fortran(text):
    """A Fortran E or D field as the decimal text written to the data file."""
    text = text.strip().replace("D", "E")
    float(text)
    return text


def read_gri():
    """{name: (Tmin, Tmax, Tmid, upper a1..a5 texts, lower a1..a5 texts)} of thermo30.dat."""
    lines = open(os.path.join(HERE, "janaf", "thermo30.dat")).read().splitlines()
    out = {}
    k = 0
    while k < len(lines):
        line = lines[k]
        if len(line) >= 80 and line[79] == "1":
            name = line[:18].split()[0]
            tmin, tmax, tmid = float(line[45:55]), float(line[55:65]), float(line[65:75])
            text = "".join(lines[k + i][:75] for i in (1, 2, 3))
            nums = [_fortran(text[15 * i:15 * i + 15]) for i in range(14)]
            out[name] = (tmin, tmax, tmid, nums[:5], nums[7:12])
            k += 4
        else:
            k += 1
    return out


def read_glenn():
    """{name: [(Tlow, Thigh, a1..a7 texts)]} of nasa_glenn_thermo.inp (9-coefficient records)."""
    lines = open(os.path.join(HERE, "janaf", "nasa_glenn_thermo.inp")).read().splitlines()
    k = 0
    while not lines[k].startswith("thermo"):
        k += 1
    k += 2
    out = {}
    while not lines[k].startswith("END"):
        name = lines[k][:18].split()[0]
        intervals = []
        for i in range(int(lines[k + 1][:2])):
            head, c1, c2 = lines[k + 2 + 3 * i:k + 5 + 3 * i]
            coefs = [_fortran(c1[16 * j:16 * j + 16]) for j in range(5)] + [_fortran(c2[0:16]), _fortran(c2[16:32])]
            intervals.append((float(head[0:11]), float(head[11:21]), coefs))
        out[name] = intervals
        k += 2 + 3 * len(intervals)
    return out


GRI = read_gri()
GLENN = read_glenn()
GRI_NAME = {"CH4": "CH4", "C2H6": "C2H6", "C3H8": "C3H8", "N2": "N2", "O2": "O2", "CO2": "CO2", "CO": "CO",
            "H2": "H2", "H2O": "H2O", "NO2": "NO2", "NO": "NO"}
GLENN_NAME = {"N2": "N2", "C3H8": "C3H8", "C4H10": "C4H10,n-butane", "SO2": "SO2"}
SOURCE = {"gri": "GRI-Mech 3.0", "glenn": "NASA Glenn 2002"}


def published(gas):
    """The gas's published intervals in T order: dict(source, low, high, texts, a) with a = a1..a7 of
    cp / R = a1 T^-2 + a2 T^-1 + a3 + a4 T + a5 T^2 + a6 T^3 + a7 T^4."""
    out = []

    def add(source, low, high, texts):
        out.append(dict(source=source, low=low, high=high, texts=texts, a=[float(t) for t in texts]))

    gri = GRI.get(GRI_NAME.get(gas, ""))
    glenn = GLENN.get(GLENN_NAME.get(gas, ""))
    if gri:
        tmin, tmax, tmid, upper, lower = gri
        if glenn and tmin > 200:
            # Below GRI-Mech's range, NASA Glenn's lower interval.
            low = glenn[0]
            add("glenn", low[0], tmin, low[2])
        add("gri", tmin, tmid, ["0", "0"] + lower)
        add("gri", tmid, tmax, ["0", "0"] + upper)
    elif glenn:
        for low, high, texts in glenn:
            if low < 6000:
                add("glenn", low, high, texts)
    return out


PUBLISHED = {gas: published(gas) for gas in GAS_IDS}


def data_top(gas):
    return AIR_TOP if gas == "Air" else PUBLISHED[gas][-1]["high"]


def data_bottom(gas):
    return None if gas == "Air" else PUBLISHED[gas][0]["low"]


def _interval(gas, T):
    for iv in PUBLISHED[gas]:
        if iv["low"] <= T <= iv["high"]:
            return iv
    return None


def poly_cp(a, T):
    return R * (a[0] / T ** 2 + a[1] / T + a[2] + a[3] * T + a[4] * T ** 2 + a[5] * T ** 3 + a[6] * T ** 4)


def poly_h(a, T):
    """The integral of poly_cp, without a constant, kJ/kmol."""
    return R * (-a[0] / T + a[1] * math.log(T) + a[2] * T + a[3] * T ** 2 / 2 + a[4] * T ** 3 / 3 +
                a[5] * T ** 4 / 4 + a[6] * T ** 5 / 5)


def poly_s(a, T):
    """The integral of poly_cp / T, without a constant, kJ/kmol-K."""
    return R * (-a[0] / (2 * T ** 2) - a[1] / T + a[2] * math.log(T) + a[3] * T + a[4] * T ** 2 / 2 +
                a[5] * T ** 3 / 3 + a[6] * T ** 4 / 4)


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


def below_data_cp(gas, T):
    """JANAF's cp below the published data: the sums or the ideal parts."""
    if gas == "C2H6":
        return ethane_cp(T)
    if gas == "C3H8":
        return younglove_cp("propane_younglove_ely_1987.tsv", T)
    if gas == "C4H10":
        return younglove_cp("n_butane_younglove_ely_1987.tsv", T)
    return rrho_cp(gas, T)


def janaf_cp(gas, T):
    """JANAF's ideal-gas cp at T, kJ/kmol-K (Air kJ/kg-K), from the source
    that covers T."""
    if gas == "Air":
        mix = 0.7812 * janaf_cp("N2", T) + 0.2096 * janaf_cp("O2", T) + 0.0092 * 2.5 * R
        return mix / CORRELATIONS[201]["M"]
    iv = _interval(gas, T)
    if iv:
        return poly_cp(iv["a"], T)
    if T < data_bottom(gas):
        return below_data_cp(gas, T)
    raise ValueError(f"{gas} has no data at {T} K")


def _simpson(f, a, b, n=200):
    if a == b:
        return 0.0
    h = (b - a) / n
    return h / 3 * (f(a) + f(b) + sum((4 if k % 2 else 2) * f(a + k * h) for k in range(1, n)))


def janaf_integrals(gas, T):
    """JANAF's h(T) - h(298.15 K) and s0(T) - s0(298.15 K): kJ/kmol and
    kJ/kmol-K (Air per kg)."""
    if gas == "Air":
        n2, o2 = janaf_integrals("N2", T), janaf_integrals("O2", T)
        ar = (2.5 * R * (T - T298), 2.5 * R * math.log(T / T298))
        M = CORRELATIONS[201]["M"]
        return tuple((0.7812 * a + 0.2096 * b + 0.0092 * c) / M for a, b, c in zip(n2, o2, ar))
    dh = ds = 0.0
    # From 298.15 K to T through the intervals (and below the data's bottom, the sums).
    lo, hi = sorted((T298, T))
    sign = 1 if T >= T298 else -1
    bottom = data_bottom(gas)
    if lo < bottom:
        top = min(hi, bottom)
        dh += _simpson(lambda t: below_data_cp(gas, t), lo, top)
        ds += _simpson(lambda t: below_data_cp(gas, t) / t, lo, top)
        lo = top
    for iv in PUBLISHED[gas]:
        a, b = max(lo, iv["low"]), min(hi, iv["high"])
        if a < b:
            dh += poly_h(iv["a"], b) - poly_h(iv["a"], a)
            ds += poly_s(iv["a"], b) - poly_s(iv["a"], a)
    return sign * dh, sign * ds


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


def highest_holding(gas, bottom=300.0):
    """The highest T (K) up to which the correlation holds from bottom, to
    0.001 K, and at most the top of the gas's data (the central difference
    takes h 1 K beyond the point)."""
    top = data_top(gas)
    T = bottom
    while T + 0.5 <= top and abs(error(gas, T + 0.5)) <= SHARE:
        T += 0.5
    if T + 0.5 > top:
        return top
    ok, bad = T, T + 0.5
    while bad - ok > 1e-3:
        mid = (ok + bad) / 2
        ok, bad = (mid, bad) if abs(error(gas, mid)) <= SHARE else (ok, mid)
    return ok


def rows():
    out = []
    for gas in GAS_IDS:
        low = math.ceil(lowest_holding(gas) * 10 - 1e-9) / 10
        high = math.floor(highest_holding(gas) * 10 + 1e-9) / 10
        out.append((GAS_IDS[gas], low, high, REAL_FLUID.get(gas, "-"), gas))
    return out


def answered_range(gas, low, high):
    """Where the program answers: the correlation's rows and the data together."""
    if gas == "Air":
        return low, None
    return min(low, data_bottom(gas)), max(high, data_top(gas))


def grid(gas):
    """The table's temperatures: every 5 K from 100 K to 400 K, then every
    50 K to the top of the data (and the top itself)."""
    top = data_top(gas)
    Ts = list(range(100, 401, 5)) + list(range(450, int(top) + 1, 50))
    if Ts[-1] != top:
        Ts.append(top)
    return Ts


def main():
    what = sys.argv[1] if len(sys.argv) > 1 else "values"
    if what == "rows":
        for gid, low, high, fluid, gas in rows():
            print(f"{gid}\t{low:g}\t{high:g}\t{fluid}")
    elif what == "published":
        for gas in GAS_IDS:
            for iv in PUBLISHED[gas]:
                print("\t".join([str(GAS_IDS[gas]), SOURCE[iv["source"]], f"{iv['low']:g}", f"{iv['high']:g}"] +
                                iv["texts"]))
    elif what == "sweep":
        Ts = [100, 150, 200, 250, 300, 400, 600, 1000, 1500, 2000, 3000, 3500, 4000, 5000, 6000]
        print("gas    " + "".join(f"{T:>7}" for T in Ts) + "   (the correlation's cp error against JANAF, %)")
        for gas in GAS_IDS:
            cells = []
            for T in Ts:
                try:
                    cells.append(f"{100 * error(gas, T):+7.1f}")
                except (ValueError, ZeroDivisionError, OverflowError):
                    cells.append("      -")
            print(f"{gas:6} " + "".join(cells))
    elif what == "table":
        print("# JANAF's ideal-gas cp of Air and the built-in ideal gases from 100 K to the top of their data (every")
        print("# 5 K to 400 K, then every 50 K), and h(T) - h(298.15 K) and s0(T) - s0(298.15 K) as its integrals:")
        print("# kJ/kmol-K and kJ/kmol (Air per kg), for tests/properties/ideal_gas_cp_range_test.cpp.")
        print("# Written by: tools/ideal_gas_range.py table (its sources named there). Do not edit: run it again.")
        print("gas\tT_K\tcp\tdh\tds")
        for gas in GAS_IDS:
            for T in grid(gas):
                dh, ds = janaf_integrals(gas, T)
                print(f"{GAS_IDS[gas]}\t{T:g}\t{janaf_cp(gas, T):.6f}\t{dh:.6f}\t{ds:.8f}")
        return
    elif what == "count":
        # The correlations alone against the table's grid.
        off = total = 0
        for gas in GAS_IDS:
            for T in grid(gas):
                total += 1
                off += abs(error(gas, T)) > SHARE
        print(f"{off} of {total} grid points more than 2 % from JANAF")
    elif what == "check":
        print("Sources against each other (per cent): the published data against the RRHO sums and the reference "
              "equations' ideal parts where both reach; NASA Glenn against GRI-Mech")
        for gas in ("N2", "O2", "CO", "NO", "CO2", "H2O", "CH4", "NO2", "H2", "SO2"):
            cells = [f"{T}: {100 * (rrho_cp(gas, T) / janaf_cp(gas, T) - 1):+.2f}" for T in (200, 250, 300, 400)]
            print(f"  {gas:5} RRHO/data  " + "  ".join(cells))
        for gas, ref in (("C2H6", ethane_cp), ("C3H8", lambda T: younglove_cp("propane_younglove_ely_1987.tsv", T)),
                         ("C4H10", lambda T: younglove_cp("n_butane_younglove_ely_1987.tsv", T))):
            cells = [f"{T}: {100 * (ref(T) / janaf_cp(gas, T) - 1):+.2f}" for T in (200, 250, 300, 400)]
            print(f"  {gas:5} ideal part/data  " + "  ".join(cells))
        for gas in ("N2", "C3H8"):
            glenn = GLENN[GLENN_NAME[gas]]
            cells = []
            for T in (300, 500, 1000, 2000, 4000):
                a = next(iv[2] for iv in glenn if iv[0] <= T <= iv[1])
                cells.append(f"{T}: {100 * (poly_cp([float(x) for x in a], T) / janaf_cp(gas, T) - 1):+.2f}")
            print(f"  {gas:5} Glenn/GRI  " + "  ".join(cells))
        print("  SO2 at 298.15 K: %.3f (NIST-JANAF 39.842); C4H10 at 298.15 K: %.3f; N2 at 200 K: %.3f (29.107)" %
              (janaf_cp("SO2", 298.15), janaf_cp("C4H10", 298.15), janaf_cp("N2", 200)))
    else:
        print("cp as SpecHeat takes it and JANAF's, kJ/kmol-K (Air kJ/kg-K)")
        for gas, T in (("N2", 200), ("N2", 250), ("O2", 200), ("H2", 200), ("CH4", 200), ("CO2", 250), ("Air", 200),
                       ("N2", 300), ("NO2", 200), ("H2", 263.15), ("CH4", 1500), ("SO2", 5000)):
            print(f"  {gas} {T} K: {correlation_cp(gas, T):.6g} JANAF {janaf_cp(gas, T):.6g} "
                  f"({100 * error(gas, T):+.2f} %)")
        for gid, low, high, fluid, gas in rows():
            lo, hi = answered_range(gas, low, high)
            print(f"  {gas}: the correlation from {low:g} K to {high:g} K; answers from {lo:g} K to "
                  f"{hi if hi else 'its span'} K")


if __name__ == "__main__":
    main()
