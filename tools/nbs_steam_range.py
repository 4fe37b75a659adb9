#!/usr/bin/env python3
"""Where the substance Steam (the NBS/NRC formulation, also Steam_NBS and
R718) holds against IAPWS-95, judged as Water's correlations are
(tools/water_reference.py): the rows of data/nbs_steam_range.tsv.

- NBS/NRC: tools/nbs_steam_reference.py (the Helmholtz energy summed as one
  function, states by Newton's method on the density), with the program's own
  saturated states: below 646.3 K the formulation's phase equilibrium, above
  it the densities of the two fits and the pressure of the saturation
  correlation (Haar, Gallagher and Kell's, as the program takes them).
- IAPWS-95: tools/water_reference.py (W. Wagner and A. Pruss, J. Phys. Chem.
  Ref. Data 31 (2002) 387-535), saturation by equal pressure and Gibbs energy.
Both put u = s = 0 at the triple-point liquid.

Run by hand (python3 only, no packages):
  tools/nbs_steam_range.py band   the band between the two vapour-pressure
                                  curves (PsatIAPWS_rel rows)
  tools/nbs_steam_range.py wet    the qualities of the saturated and wet
                                  states that hold, by temperature (WetXmin,
                                  WetXmax rows)
  tools/nbs_steam_range.py cp     where SpecHeat holds (CpSatLiqTmax_K,
                                  CpSatVapTmax_K, CpLiqPmin_kPa, CpVapPmax_kPa)
  tools/nbs_steam_range.py pairs [pair ...]
                                  the qualities refused to a saturated or wet
                                  state found from another pair than (T, x)
                                  and (P, x) (<pair>_<n>_xlo, _xhi rows), as
                                  tools/water_reference.py pairs measures
                                  Water's
  tools/nbs_steam_range.py values the values tests/properties/steam_nbs_test.cpp
                                  takes
"""

import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import nbs_steam_reference as nb  # noqa: E402
import water_reference as wr  # noqa: E402

# The saturation-pressure correlation of the formulation (MPa) and its fitted
# saturated densities (g/cm3), as the program takes them above 646.3 K.
PSAT_A = (-7.8889166, 2.5514255, -6.716169, 33.239495, -105.38479, 174.35319, -148.39348, 48.631602)
SWITCH_T, TOP_T = 646.3, 647.1421


def correlation_psat(T):
    th = T / 647.1422
    w = abs(1 - th)
    return 22.064 * math.exp(sum(a * w ** ((i + 2) / 2) for i, a in enumerate(PSAT_A)) / th)


_SAT = {}
_EQ = {}


def nbs_equilibrium(T):
    """(P kPa, rho', rho'') of the formulation's phase equilibrium at T: from
    600 K up, Newton's method from the densities at a temperature at most
    0.5 K below (the default starts stray next to Tc)."""
    if T in _EQ:
        return _EQ[T]
    if T <= 600:
        _EQ[T] = nb.saturation(T)
        return _EQ[T]
    below = [t for t in _EQ if 600 <= t < T]
    t0 = max(below) if below else 600.0
    if t0 not in _EQ:
        _EQ[t0] = nb.saturation(t0)
    rl, rv = _EQ[t0][1], _EQ[t0][2]
    t = t0
    while t < T:
        t = min(T, t + 0.5)
        _EQ[t] = nb.saturation(t, rl, rv)
        rl, rv = _EQ[t][1], _EQ[t][2]
    return _EQ[T]


def nbs_saturated(T):
    """(P kPa, liquid state, vapour state) of the program's saturated states at T."""
    if T not in _SAT:
        if T <= SWITCH_T:
            P, rl, rv = nbs_equilibrium(T)
        else:
            th = 1 - min(T, TOP_T) / 647.1422
            rl = 0.32055176 + 1.3981 * th ** 0.43822
            rv = 0.32356942 - 1.29490281 * th ** 0.4282
            P = 1000 * correlation_psat(T)
        _SAT[T] = (P, nb.state(rl, T), nb.state(rv, T))
    return _SAT[T]


_REF = {}


def iapws_saturated(T):
    """(P kPa, liquid state, vapour state) of IAPWS-95's phase equilibrium at T."""
    if T not in _REF:
        P, rl, rv = wr.saturation(T)
        _REF[T] = (P, wr.state(T, rl), wr.state(T, rv))
    return _REF[T]


# --- The band between the two vapour-pressure curves -----------------------
#
# IAPWS-95's saturation pressure lies 0.03 to 0.1 % above the formulation's
# from 273.16 K to Tc: between the two, Steam gives the liquid where water is
# vapour (Volume(Steam, T=373.16, P=101.417997) 0.0010434 m3/kg, the vapour's
# 1.6718). Kept as IAPWS-95's pressure relative to Steam's, by T, each row
# moved toward 0 by the most the lines beside it exceed the measured ratio.

BAND_T = [273.16, 275] + list(range(280, 640, 10)) + list(range(640, 647)) + [646.3, 646.5, 646.8, 647, 647.09]


def band_ratio(T):
    return iapws_saturated(T)[0] / nbs_saturated(T)[0] - 1


def band_rows():
    values = [band_ratio(T) for T in BAND_T]
    rows = []
    for k, T in enumerate(BAND_T):
        worst = 0.0
        for j in (k - 1, k):
            if 0 <= j < len(BAND_T) - 1:
                for i in range(1, 10):
                    t = i / 10
                    Tm = BAND_T[j] + (BAND_T[j + 1] - BAND_T[j]) * t
                    line = values[j] + (values[j + 1] - values[j]) * t
                    m = band_ratio(Tm)
                    if abs(line) > abs(m) and (line > 0) == (m > 0):
                        worst = max(worst, abs(line) - abs(m))
        r = values[k]
        mag = max(abs(r) - worst, 0.0)
        rows.append((T, math.copysign(math.floor(mag * 1e8) / 1e8, r)))
    return rows


# --- Saturated and wet states ----------------------------------------------
#
# Judged by what is computed from them, as Water's: a state of quality x at T
# holds while its volume, v' + x (v'' - v'), lies within 10 % of IAPWS-95's
# mixture of the same T and x and its enthalpy within 5 % of IAPWS-95's
# latent heat at T. Above IAPWS-95's critical temperature (647.096 K, the
# formulation's lies at 647.134 K) no saturated state has a reference.

def wet_errors(T, x):
    _, Ln, Vn = nbs_saturated(T)
    _, Lr, Vr = iapws_saturated(T)
    h = Ln["h"] + x * (Vn["h"] - Ln["h"])
    v = Ln["v"] + x * (Vn["v"] - Ln["v"])
    hr = Lr["h"] + x * (Vr["h"] - Lr["h"])
    vr = Lr["v"] + x * (Vr["v"] - Lr["v"])
    return (h - hr) / (Vr["h"] - Lr["h"]), v / vr - 1


def wet_holds(T, x):
    if T >= wr.TC:
        return False
    dh, dv = wet_errors(T, x)
    return abs(dh) <= 0.05 and abs(dv) <= 0.10


def wet_band(T):
    """(lowest, highest) quality that holds at T, None where none does (the
    errors are linear, and a weighted mean, in x: one interval)."""
    grid = [k / 2000 for k in range(2001)]
    held = [x for x in grid if wet_holds(T, x)]
    if not held:
        return None

    def edge(ok, bad):
        while abs(bad - ok) > 1e-12:
            mid = (ok + bad) / 2
            ok, bad = (mid, bad) if wet_holds(T, mid) else (ok, mid)
        return ok
    inside = held[len(held) // 2]
    low = 0.0 if wet_holds(T, 0) else edge(inside, 0.0)
    high = 1.0 if wet_holds(T, 1) else edge(inside, 1.0)
    return low, high


def first_failure():
    """The lowest temperature (K, bisected to 1e-6) from which some quality
    fails, searched down from IAPWS-95's Tc."""
    def all_hold(T):
        b = wet_band(T)
        return b is not None and b[0] == 0 and b[1] == 1
    lo, hi = 640.0, wr.TC - 1e-6
    while hi - lo > 1e-6:
        mid = (lo + hi) / 2
        lo, hi = (mid, hi) if all_hold(mid) else (lo, mid)
    return lo


def wet_rows():
    start = first_failure()
    Ts = [start]
    T = math.ceil(start * 100) / 100
    while T < wr.TC - 0.001:
        if T > start:
            Ts.append(round(T, 4))
        T += 0.01 if T < 647.0 else 0.002
    Ts.append(647.095)
    rows = []
    for T in Ts:
        b = wet_band(T)
        if b is None:
            rows.append((T, 1.0, 0.0))
            continue
        rows.append((T, math.ceil(b[0] * 1e4) / 1e4, math.floor(b[1] * 1e4) / 1e4))
    return thin(rows)


def thin(rows, tol=2e-4):
    """The rows a line between neighbours keeps within tol of every row left
    out, each kept line moved inward (the lowest quality up, the highest
    down) by the most it strays outward from a row it passes."""
    kept = [0]
    i = 0
    while i < len(rows) - 1:
        j = i + 1
        while j + 1 < len(rows):
            ok = True
            for k in range(i + 1, j + 1):
                t = (rows[k][0] - rows[i][0]) / (rows[j + 1][0] - rows[i][0])
                for c in (1, 2):
                    line = rows[i][c] + (rows[j + 1][c] - rows[i][c]) * t
                    if abs(line - rows[k][c]) > tol:
                        ok = False
            if not ok:
                break
            j += 1
        kept.append(j)
        i = j
    out = [list(rows[k]) for k in kept]
    for a in range(len(kept) - 1):
        i, j = kept[a], kept[a + 1]
        for k in range(i + 1, j):
            t = (rows[k][0] - rows[i][0]) / (rows[j][0] - rows[i][0])
            low = rows[i][1] + (rows[j][1] - rows[i][1]) * t
            high = rows[i][2] + (rows[j][2] - rows[i][2]) * t
            if low < rows[k][1]:
                out[a][1] = min(1.0, out[a][1] + (rows[k][1] - low))
                out[a + 1][1] = min(1.0, out[a + 1][1] + (rows[k][1] - low))
            if high > rows[k][2]:
                out[a][2] = max(0.0, out[a][2] - (high - rows[k][2]))
                out[a + 1][2] = max(0.0, out[a + 1][2] - (high - rows[k][2]))
    return [(r[0], math.ceil(r[1] * 1e4) / 1e4, math.floor(r[2] * 1e4) / 1e4) for r in out]


# --- cp ---------------------------------------------------------------------
#
# SpecHeat of Steam is the formulation's slope at constant pressure, taken by
# a difference of 0.001 K at 1.0001 of a saturated liquid's pressure (and a
# liquid's own) and 0.999 of a saturated vapour's (a vapour's own): judged as
# v and h are, within 25 % of IAPWS-95's cp of the same state (a saturated
# phase's against IAPWS-95's saturated phase at T).

CP_SHARE = 0.25


def nbs_cp(T, P, liquid):
    P_at = P * (1.0001 if liquid else 0.999)
    rho = nb.density(T, P_at, 1.0 if liquid else P_at / 1000 / (nb.R * T))
    if liquid:
        rho = max(rho, nbs_saturated(T)[1]["rho"]) if T < TOP_T else rho
    return nb.state(rho, T)["cp"]


def nbs_cp_difference(T, P, liquid):
    """cp as SpecHeat takes it: (h(T) - h(T - 0.001)) / 0.001 at the moved P."""
    P_at = P * (1.0001 if liquid else 0.999)

    def h(t):
        start = nbs_saturated(t)[1]["rho"] if liquid and t < TOP_T else (1.0 if liquid else P_at / 1000 / (nb.R * t))
        return nb.state(nb.density(t, P_at, start), t)["h"]
    return (h(T) - h(T - 0.001)) / 0.001


def cp_saturated_errors(T):
    P = nbs_saturated(T)[0]
    _, Lr, Vr = iapws_saturated(T)
    return nbs_cp_difference(T, P, True) / Lr["cp"] - 1, nbs_cp_difference(T, P, False) / Vr["cp"] - 1


def cp_saturated_edge(liquid, lo, hi):
    k = 0 if liquid else 1
    while hi - lo > 1e-6:
        mid = (lo + hi) / 2
        lo, hi = (mid, hi) if abs(cp_saturated_errors(mid)[k]) <= CP_SHARE else (lo, mid)
    return lo


def reference_cp(T, P, liquid):
    """IAPWS-95's cp of the phase at (T, P): the liquid's branch from the
    saturated liquid's density up, the gas branch from the dilute gas."""
    if T >= wr.TC:
        return wr.state(T, wr.density_above(T, P))["cp"]
    if liquid:
        lo, hi = iapws_saturated(T)[1]["rho"], 1300.0
        for _ in range(200):
            mid = (lo + hi) / 2
            lo, hi = (mid, hi) if wr.pressure(T, mid) < P else (lo, mid)
            if hi - lo < 1e-12 * hi:
                break
        return wr.state(T, (lo + hi) / 2)["cp"]
    return wr.reference_vapour(T, P)["cp"]


def cp_error(T, P, liquid):
    return nbs_cp_difference(T, P, liquid) / reference_cp(T, P, liquid) - 1


def cp_pressure_limit(T, liquid):
    """The lowest pressure of the liquid (highest of the vapour) from which
    (up to which) cp holds at T, to 1 kPa: from the higher (lower) of the two
    saturation pressures, where the state itself answers."""
    Pn, Pr = nbs_saturated(T)[0], iapws_saturated(T)[0]
    edge = max(Pn, Pr) * (1 + 1e-6) if liquid else min(Pn, Pr) * (1 - 1e-6)
    if abs(cp_error(T, edge, liquid)) <= CP_SHARE:
        return edge
    far = edge
    while abs(cp_error(T, far, liquid)) > CP_SHARE:
        far *= 1.01 if liquid else 0.99
    ok, bad = far, edge
    while abs(bad - ok) > 1:
        mid = (ok + bad) / 2
        ok, bad = (mid, bad) if abs(cp_error(T, mid, liquid)) <= CP_SHARE else (ok, mid)
    return ok


def cp_rows():
    liquid_top = cp_saturated_edge(True, 600, 646.9)
    vapour_top = cp_saturated_edge(False, 600, 646.9)
    Ts = [round(liquid_top, 2) if liquid_top < 646 else 640.0] + [641, 642, 643, 644, 645, 645.5, 646, 646.3,
                                                                     646.5, 646.8, 647, 647.09]
    Ts = sorted(set(t for t in Ts if t >= min(liquid_top, vapour_top) - 0.5))
    liquid = [(T, math.floor(cp_pressure_limit(T, True))) for T in Ts]
    vapour = [(T, math.ceil(cp_pressure_limit(T, False))) for T in Ts]
    return liquid_top, vapour_top, liquid, vapour


# --- Wet states by the pair they are found from ----------------------------
#
# As Water's (tools/water_reference.py pairs): a saturated or wet state found
# from another pair than (T, x) and (P, x) is judged against IAPWS-95's state
# of the same two values, its temperature within 2 K, its quality within 0.05
# and its enthalpy within 5 % of the latent heat. Next to Tc the pairs of h,
# u, s and v fix the saturated states poorly (Steam's saturated vapour of 645
# K from its u and v is IAPWS-95's vapour 0.36 K above, 0.07 beyond its
# saturated vapour in latent heats), and h, u or s with a quality turn along
# the line (h at 0.8 of 560 K is IAPWS-95's of 566.5 K at that quality).

def nbs_wet_state(T, x):
    """Steam's wet state of quality x at T as the program answers it: the
    mixture of its saturated states (dict T, P, h, u, s, v, x)."""
    P, L, V = nbs_saturated(T)
    st = {k: L[k] + x * (V[k] - L[k]) for k in ("h", "u", "s", "v")}
    st.update(T=T, x=x, P=P)
    return st


_WET_ROWS = None


def nbs_wet_rows_band(T):
    """The qualities Steam's wet rows (data/nbs_steam_range.tsv) hold at T:
    (low, high), None where none."""
    global _WET_ROWS
    if _WET_ROWS is None:
        path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "nbs_steam_range.tsv")
        rows = {"WetXmin": [], "WetXmax": []}
        with open(path) as f:
            for line in f:
                fields = line.rstrip("\n").split("\t")
                if fields[0] in rows:
                    rows[fields[0]].append((float(fields[1]), float(fields[2])))
        _WET_ROWS = rows["WetXmin"], rows["WetXmax"]
    lows, highs = _WET_ROWS
    if T <= min(lows[0][0], highs[0][0]):
        return 0.0, 1.0
    lo, hi = wr._line_between(lows, T), wr._line_between(highs, T)
    if lo is None or hi is None or lo > hi:
        return None
    return lo, hi


def main():
    what = sys.argv[1] if len(sys.argv) > 1 else "values"
    if what == "pairs":
        wr.PAIR_FAMILY.update(state=nbs_wet_state, wet_band=nbs_wet_rows_band)
        for line in wr.pair_rows(tuple(sys.argv[2:]) or wr.PAIRS):
            print(line)
        return
    if what == "band":
        for T, r in band_rows():
            print(f"PsatIAPWS_rel\t{T:g}\t{r:.8g}")
    elif what == "wet":
        for T, low, high in wet_rows():
            print(f"WetXmin\t{T:.10g}\t{low:g}")
        for T, low, high in wet_rows():
            print(f"WetXmax\t{T:.10g}\t{high:g}")
    elif what == "cp":
        lt, vt, liquid, vapour = cp_rows()
        print(f"CpSatLiqTmax_K\t-\t{math.floor(lt * 100) / 100:g}")
        print(f"CpSatVapTmax_K\t-\t{math.floor(vt * 100) / 100:g}")
        for T, P in liquid:
            print(f"CpLiqPmin_kPa\t{T:g}\t{P}")
        for T, P in vapour:
            print(f"CpVapPmax_kPa\t{T:g}\t{P}")
    else:
        print("Steam against IAPWS-95: T K -> P ratio - 1, wet errors at x 0, 0.5, 1 (h in latent heats, v), "
              "cp' cp'' errors")
        for T in (373.16, 500, 600, 640, 645, 646, 646.5, 646.9, 647.0, 647.05, 647.09):
            e = [wet_errors(T, x) for x in (0, 0.5, 1)]
            l, v = cp_saturated_errors(T)
            print(f"  {T}: {band_ratio(T):+.4e}  " + "  ".join(f"({a:+.4f}, {b:+.4f})" for a, b in e) +
                  f"  cp' {100 * l:+.1f} % cp'' {100 * v:+.1f} %")
        T, P = 373.16, 101.417997
        print(f"  Steam's liquid at {T} K and {P} kPa: v {nb.at_TP(T, P, True)['v']:.8g}, IAPWS-95's vapour "
              f"{wr.reference_vapour(T, P)['v']:.8g}; Psat Steam {nbs_saturated(T)[0]:.8g} IAPWS-95 "
              f"{iapws_saturated(T)[0]:.8g}")
        T = 645
        print(f"  cp'' at {T} K: Steam as SpecHeat takes it {nbs_cp_difference(T, nbs_saturated(T)[0], False):.6g}, "
              f"IAPWS-95 {iapws_saturated(T)[2]['cp']:.6g}")


if __name__ == "__main__":
    main()
