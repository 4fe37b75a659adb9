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
  Ref. Data 31 (2002) 387-535), saturation by equal pressure and Gibbs energy;
  its conductivity IAPWS 2011 (with the critical enhancement).
Both put u = s = 0 at the triple-point liquid.

Run by hand (python3 only, no packages):
  tools/nbs_steam_range.py band   the band between the two vapour-pressure
                                  curves (PsatIAPWS_rel rows)
  tools/nbs_steam_range.py wet    the qualities of the saturated and wet
                                  states that hold, by temperature (WetXmin,
                                  WetXmax rows)
  tools/nbs_steam_range.py cp     where SpecHeat holds, within 2 % of
                                  IAPWS-95's cp (CpSatLiqTmax_K, CpSatVapTmax_K,
                                  CpLiqPmin_kPa, CpVapPmax_kPa, CpFluidPlo_kPa,
                                  CpFluidPhi_kPa)
  tools/nbs_steam_range.py conductivity
                                  where Conductivity holds, within 5 % of IAPWS
                                  2011's (the same rows, named Cond)
  tools/nbs_steam_range.py iapws-conductivity
                                  where Steam_IAPWS's conductivity (IAPS 1985
                                  with its critical enhancement) holds, within
                                  5 % of IAPWS 2011's (the same rows, named
                                  IapwsCond): where a refusal of Steam's or
                                  Water's conductivity may advise it
  tools/nbs_steam_range.py verify random states against the rows: each one
                                  the rows hold that fails is printed
  tools/nbs_steam_range.py sweep  cp and conductivity of the saturated liquid
                                  and vapour against IAPWS-95 and IAPWS 2011
                                  along the saturation line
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
import water_transport_range as wt  # noqa: E402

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


# --- SpecHeat and Conductivity ----------------------------------------------
#
# SpecHeat of Steam is the formulation's slope at constant pressure, taken by
# a difference of 0.001 K at 1.0001 of a saturated liquid's pressure (and a
# liquid's own) and 0.999 of a saturated vapour's (a vapour's own): judged
# within 2 % of IAPWS-95's cp of the same state (a saturated phase's against
# IAPWS-95's saturated phase at T). The formulation's own cp of the vapour
# near saturation lies so far below IAPWS-95's (-6.4 % at 473.15 K, its
# saturated vapour's by its derivatives; -6.5 % as SpecHeat takes it): the
# difference is the formulation's, not the way it is taken.
#
# Conductivity of Steam: the IAPS 1985 fits (data/iaps1985_water_transport.tsv,
# evaluated as tools/water_transport_range.py does) at the formulation's own
# state, with the formulation's critical enhancement lambda2 (J. V. Sengers
# and J. T. R. Watson, J. Phys. Chem. Ref. Data 15 (1986) 1291, the IAPS
# Formulation 1985; T* 647.27 K, rho* 317.763 kg/m3, P* 22.115 MPa) from the
# formulation's derivatives at that state: judged within 5 % of IAPWS 2011
# (with its critical enhancement; tools/water_reference.py) at IAPWS-95's
# density of the same T and P (a saturated phase's at T).

CP_SHARE = 0.02
K_SHARE = 0.05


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


def reference_rho(T, P, liquid):
    """IAPWS-95's density (kg/m3) of the phase at (T, P): the liquid's branch
    from the saturated liquid's density up, the gas branch from the dilute
    gas, above Tc (or above its saturation pressure next to it) its one
    root."""
    if T >= wr.TC or (T > 647.0 and P > iapws_saturated(T)[0]):
        return wr.density_above(T, P)
    if liquid:
        lo, hi = iapws_saturated(T)[1]["rho"], 1300.0
        for _ in range(200):
            mid = (lo + hi) / 2
            lo, hi = (mid, hi) if wr.pressure(T, mid) < P else (lo, mid)
            if hi - lo < 1e-12 * hi:
                break
        return (lo + hi) / 2
    return wr.reference_vapour(T, P)["rho"]


def reference_cp(T, P, liquid):
    return wr.state(T, reference_rho(T, P, liquid))["cp"]


def iaps_mu_bar(T, rho):
    """mu0 mu1 of the IAPS 1985 viscosity (reduced), rho kg/m3."""
    Tr, rr = T / 647.27, rho / 317.763
    d0 = math.sqrt(Tr) / sum(wt.H[k] / Tr ** k for k in range(4))
    return d0 * math.exp(rr * sum(wt.Hij[i][j] * (1 / Tr - 1) ** i * (rr - 1) ** j
                                  for i in range(6) for j in range(7)))


def iaps_lambda2(T, rho):
    """The reduced critical enhancement of the IAPS 1985 conductivity at the
    formulation's (T, rho kg/m3): 0 where its compressibility is not positive."""
    d = rho / 1000
    hT, hd = 1e-3, 1e-6 * d
    dPdT = (nb.pressure(d, T + hT) - nb.pressure(d, T - hT)) / (2 * hT)
    dPdr = (nb.pressure(d + hd, T) - nb.pressure(d - hd, T)) / (2 * hd)
    if not dPdr > 0:
        return 0.0
    Tb, rb = T / 647.27, rho / 317.763
    chi = rb * rb * 22.115 / (d * dPdr)
    dPdTb = dPdT * 647.27 / 22.115
    E = -18.66 * (Tb - 1) ** 2 - (rb - 1) ** 4
    return 0.0013848 / iaps_mu_bar(T, rho) * (Tb / rb) ** 2 * dPdTb ** 2 * chi ** 0.4678 * math.sqrt(rb) * math.exp(E)


def nbs_conductivity(T, rho):
    """Steam's conductivity (W/m-K) at the formulation's (T, rho kg/m3)."""
    return wt.fit(T, rho, False) + 0.4945 * iaps_lambda2(T, rho)


def nbs_rho(T, P, liquid):
    """The formulation's density (kg/m3) of the state at (T, P) as Steam
    solves it: from the liquid's start above its saturation pressure."""
    return 1000 * nb.density(T, P, 1.0 if liquid else P / 1000 / (nb.R * T))


def cp_saturated_errors(T):
    P = nbs_saturated(T)[0]
    _, Lr, Vr = iapws_saturated(T)
    return nbs_cp_difference(T, P, True) / Lr["cp"] - 1, nbs_cp_difference(T, P, False) / Vr["cp"] - 1


def k_saturated_errors(T):
    _, L, V = nbs_saturated(T)
    _, Lr, Vr = iapws_saturated(T)
    return tuple(nbs_conductivity(T, 1000 * n["rho"]) / wr.conductivity(T, r["rho"]) - 1 for n, r in ((L, Lr), (V, Vr)))


def cp_error(T, P, liquid):
    return nbs_cp_difference(T, P, liquid) / reference_cp(T, P, liquid) - 1


def k_error(T, P, liquid):
    return nbs_conductivity(T, nbs_rho(T, P, liquid)) / wr.conductivity(T, reference_rho(T, P, liquid)) - 1


# Conductivity of Steam_IAPWS, where Steam's and Water's refusals of the
# conductivity may send a user: the IAPS 1985 conductivity with its critical
# enhancement from IAPWS-95's derivatives, as the type takes it
# (tools/helmholtz_reference.py, reduced with T* 647.226 K), at the
# type's saturated densities (the IAPWS 1992 saturation equations) and at its
# density of (T, P) (IAPWS-95 with the type's gas constant): judged within
# 5 % of IAPWS 2011 as Steam's is. It lies 4.0 % low at 625 K, 5.6 % at
# 635 K and 7.3 % at 645 K on the saturated vapour.
_W95 = None


def _steam95():
    global _W95
    if _W95 is None:
        import helmholtz_reference as hr
        _W95 = (hr, hr.Steam(), hr.steam_tables())
    return _W95


def iapws_conductivity(T, rho):
    """Steam_IAPWS's conductivity (W/m-K) at (T K, rho kg/m3)."""
    hr, w, (H0, Hij, L0, Lij) = _steam95()
    tau, delta, ad, add, adt, _ = w.derivatives(T, rho)
    kappa = 1000 / (rho * w.Rw * T * (1 + 2 * delta * ad + delta * delta * add))
    dPdT = rho * w.Rw * (1 + delta * ad - delta * tau * adt) / 1000
    Tb, rb = T / 647.226, rho / 317.763
    chi = rb * rb * kappa * 22.115
    dPdTb = dPdT * 647.226 / 22.115
    mu0 = math.sqrt(Tb) / sum(h / Tb ** k for k, h in enumerate(H0))
    mu1 = math.exp(rb * sum(h * (1 / Tb - 1) ** i * (rb - 1) ** j for (i, j), h in Hij.items()))
    l0 = math.sqrt(Tb) / sum(l / Tb ** k for k, l in enumerate(L0))
    l1 = math.exp(rb * sum(l * (1 / Tb - 1) ** i * (rb - 1) ** j for (i, j), l in Lij.items()))
    E = -18.66 * (Tb - 1) ** 2 - (rb - 1) ** 4
    l2 = 0.0
    if rb < 3 and E >= -600:
        l2 = 0.0013848 / (mu0 * mu1) * (Tb / rb) ** 2 * max(dPdTb, 0) ** 2 * abs(chi) ** 0.4678 * math.sqrt(rb) * math.exp(E)
    return (l0 * l1 + l2) * 0.4945


def iapws_saturated_densities(T):
    """The type's saturated liquid and vapour densities (kg/m3) at T: the
    IAPWS 1992 equations."""
    hr = _steam95()[0]
    th = 1 - T / 647.096
    return (322 * (1 + sum(b * th ** e for b, e in hr.IAPWS92_L)),
            322 * math.exp(sum(c * th ** e for c, e in hr.IAPWS92_V)))


def iapws_k_saturated_errors(T):
    _, Lr, Vr = iapws_saturated(T)
    return tuple(iapws_conductivity(T, rho) / wr.conductivity(T, r["rho"]) - 1
                 for rho, r in zip(iapws_saturated_densities(T), (Lr, Vr)))


def iapws_k_error(T, P, liquid):
    rho_ref = reference_rho(T, P, liquid)
    w = _steam95()[1]
    # (Next to the critical point Newton's method from IAPWS-95's density can
    # leave it; the gas constants part by 4e-6, so that density stands.)
    try:
        rho = w.density(T, P, rho_ref, w.Rs)
    except (ValueError, OverflowError, ZeroDivisionError):
        rho = rho_ref
    if not abs(rho / rho_ref - 1) < 0.05:
        rho = rho_ref
    return iapws_conductivity(T, rho) / wr.conductivity(T, rho_ref) - 1


PROPERTIES = {"Cp": (CP_SHARE, cp_saturated_errors, cp_error), "Cond": (K_SHARE, k_saturated_errors, k_error),
              "IapwsCond": (K_SHARE, iapws_k_saturated_errors, iapws_k_error)}


def saturated_top(kind, liquid):
    """The lowest temperature (K, bisected to 1e-6) from which the saturated
    phase fails, scanned up from the triple point."""
    share, sat, _ = PROPERTIES[kind]
    k = 0 if liquid else 1
    Ts = [273.16] + list(range(275, 640, 5)) + [640 + 0.5 * i for i in range(1, 14)]
    last = Ts[0]
    for T in Ts:
        if abs(sat(T)[k]) > share:
            lo, hi = last, T
            while hi - lo > 1e-6:
                mid = (lo + hi) / 2
                lo, hi = (mid, hi) if abs(sat(mid)[k]) <= share else (lo, mid)
            return lo
        last = T
    return 646.5


def pressure_limit(kind, T, liquid):
    """The lowest pressure of the liquid (highest of the vapour) from which
    (up to which) the property holds at T, to 1 kPa: from the higher (lower)
    of the two saturation pressures, where the state itself answers."""
    share, _, err = PROPERTIES[kind]
    Pn, Pr = nbs_saturated(T)[0], iapws_saturated(T)[0]
    edge = max(Pn, Pr) * (1 + 1e-6) if liquid else min(Pn, Pr) * (1 - 1e-6)
    if abs(err(T, edge, liquid)) <= share:
        return edge
    far = edge
    while abs(err(T, far, liquid)) > share:
        far *= 1.01 if liquid else 0.99
    ok, bad = far, edge
    while abs(bad - ok) > 1:
        mid = (ok + bad) / 2
        ok, bad = (mid, bad) if abs(err(T, mid, liquid)) <= share else (ok, mid)
    return ok


def _line_at(rows, T):
    for (t0, p0), (t1, p1) in zip(rows, rows[1:]):
        if t0 <= T <= t1:
            return p0 + (p1 - p0) * (T - t0) / (t1 - t0)
    return None


def limit_rows(kind, liquid, top, tol=2e-3):
    """Rows (T, P) of the pressure limit from the saturated phase's top to
    647.09 K: measured every kelvin (every 0.25 K from 640 K), kept where a
    line between kept rows would leave the measured limits by more than tol
    of the pressure, and each kept row moved toward the holding side by the
    most the lines beside it stray beyond the measured limits (and 1e-4 of
    its pressure, for the bend between the kelvins), in whole kPa."""
    first = math.floor(top * 100) / 100
    grid = [first] + list(range(int(first) + 1, 641)) + [640 + 0.25 * i for i in range(1, 28)] + [647.09]
    grid = sorted(set(t for t in grid if first <= t <= 647.09))
    dense = [(T, pressure_limit(kind, T, liquid)) for T in grid]
    keep = [0]
    while keep[-1] < len(dense) - 1:
        a = keep[-1]
        b = a + 1
        while b + 1 < len(dense):
            t0, p0 = dense[a]
            t1, p1 = dense[b + 1]
            if all(abs(p0 + (p1 - p0) * (dense[i][0] - t0) / (t1 - t0) - dense[i][1]) <= tol * dense[i][1]
                   for i in range(a + 1, b + 1)):
                b += 1
            else:
                break
        keep.append(b)
    # Beyond the limit is the failing side: above it for the vapour, below
    # it for the liquid.
    sign = -1 if not liquid else 1
    shift = {k: 1e-4 * dense[k][1] for k in keep}
    for a, b in zip(keep, keep[1:]):
        t0, p0 = dense[a]
        t1, p1 = dense[b]
        for i in range(a + 1, b):
            line = p0 + (p1 - p0) * (dense[i][0] - t0) / (t1 - t0)
            stray = (line - dense[i][1]) if not liquid else (dense[i][1] - line)
            if stray > 0:
                shift[a] = max(shift[a], stray + 1e-4 * dense[a][1])
                shift[b] = max(shift[b], stray + 1e-4 * dense[b][1])
    round_in = math.ceil if liquid else math.floor
    return [(dense[k][0], round_in(dense[k][1] + sign * shift[k])) for k in keep]


BAND_P = [20000 + 20 * i for i in range(0, 801)]


def band_at(kind, T):
    """(low, high) kPa of the pressures refused to the fluid at T: from the
    first to the last failing pressure of a grid of 20 kPa from 20 MPa to
    36 MPa, each edge bisected to 1 kPa; None when none fails."""
    share, _, phase_err = PROPERTIES[kind]

    def err(P):
        # The phase as Steam marks it: liquid above the formulation's
        # saturation pressure below its top temperature.
        liquid = T < TOP_T and P > nbs_saturated(T)[0]
        return phase_err(T, P, liquid)
    values = [abs(err(P)) for P in BAND_P]
    bad = [P for P, e in zip(BAND_P, values) if e > share]
    # The failing pressures may lie closer together than the grid (36 kPa at
    # 650 K): the largest error between the grid's points, by golden section.
    k = max(range(len(values)), key=values.__getitem__)
    a, b = BAND_P[max(k - 1, 0)], BAND_P[min(k + 1, len(BAND_P) - 1)]
    g = (math.sqrt(5) - 1) / 2
    for _ in range(40):
        c, d = b - g * (b - a), a + g * (b - a)
        if abs(err(c)) > abs(err(d)):
            b = d
        else:
            a = c
    peak = (a + b) / 2
    if abs(err(peak)) > share:
        bad = sorted(bad + [peak])
    if not bad:
        return None

    def edge(ok, no):
        while abs(no - ok) > 1:
            mid = (ok + no) / 2
            ok, no = (mid, no) if abs(err(mid)) <= share else (ok, mid)
        return no
    below = max([P for P in BAND_P if P < bad[0]] or [bad[0] - 20])
    above = min([P for P in BAND_P if P > bad[-1]] or [bad[-1] + 20])
    return edge(below, bad[0]), edge(above, bad[-1])


def fluid_band_rows(kind, tol=2e-3):
    """Rows (T, low, high) of the refused pressures above 647.09 K: measured
    every 0.25 K to 650 K and every kelvin beyond until none fails for ten
    kelvins, an empty band (low = high) where none fails; kept and widened as
    the limit rows are (limit_rows), both edges at once."""
    dense = []

    def append(T, b):
        if b is not None:
            dense.append((T,) + b)
        elif dense:
            mid = (dense[-1][1] + dense[-1][2]) / 2
            dense.append((T, mid, mid))
    T, none, before = 647.09, 0, None
    while T < 760 and none < 10:
        b = band_at(kind, T)
        if before is not None and (b is not None) != before and T - dense[-1][0] > 0.15:
            # Where the band ends or begins, to 0.1 K.
            t = round(dense[-1][0] + 0.1, 3)
            while t < T - 1e-9:
                bt = band_at(kind, t)
                if (bt is not None) != before:
                    T, b = t, bt
                    break
                append(t, bt)
                t = round(t + 0.1, 3)
        append(T, b)
        none = 0 if b is not None else none + 1
        before = b is not None
        T = round(T + (0.25 if T < 650 else 1.0), 3)
    while len(dense) > 1 and dense[-1][1] == dense[-1][2] and dense[-2][1] == dense[-2][2]:
        dense.pop()
    if not dense:
        return []

    def line(a, b, i, k):
        t0, t1 = dense[a][0], dense[b][0]
        return dense[a][k] + (dense[b][k] - dense[a][k]) * (dense[i][0] - t0) / (t1 - t0)
    keep = [0]
    while keep[-1] < len(dense) - 1:
        a = keep[-1]
        b = a + 1
        while b + 1 < len(dense) and all(abs(line(a, b + 1, i, k) - dense[i][k]) <= tol * dense[i][k]
                                         for i in range(a + 1, b + 1) for k in (1, 2)):
            b += 1
        keep.append(b)
    widen = {k: [1e-4 * dense[k][1], 1e-4 * dense[k][2]] for k in keep}
    for a, b in zip(keep, keep[1:]):
        for i in range(a + 1, b):
            for k, sign in ((1, 1), (2, -1)):
                stray = sign * (line(a, b, i, k) - dense[i][k])
                if stray > 0:
                    widen[a][k - 1] = max(widen[a][k - 1], stray + 1e-4 * dense[a][k])
                    widen[b][k - 1] = max(widen[b][k - 1], stray + 1e-4 * dense[b][k])
    rows = []
    for k in keep:
        T, lo, hi = dense[k]
        if lo == hi:
            rows.append((T, round(lo), round(hi)))
        else:
            rows.append((T, math.floor(lo - widen[k][0]), math.ceil(hi + widen[k][1])))
    return rows


def read_derived_rows(kind):
    """The rows of data/nbs_steam_range.tsv of kind (Cp, Cond) as the program
    reads them."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "nbs_steam_range.tsv")
    rows = {}
    for line in open(path):
        f = line.rstrip("\n").split("\t")
        if len(f) == 3 and f[0].startswith(kind):
            rows.setdefault(f[0][len(kind):], []).append((None if f[1] == "-" else float(f[1]), float(f[2])))
    return rows


def rows_hold(rows, T, P, phase):
    """Whether the program's rows hold the state (phase 'L', 'V', 'l', 'v'
    for the saturated liquid and vapour), as steam_nbs.cpp reads them."""
    if phase in "lv":
        top = rows["SatLiqTmax_K" if phase == "l" else "SatVapTmax_K"][0][1]
        return T <= top
    lo, hi = rows.get("FluidPlo_kPa", []), rows.get("FluidPhi_kPa", [])
    if len(lo) >= 2 and lo[0][0] <= T <= lo[-1][0]:
        return not (_line_at(lo, T) < P < _line_at(hi, T))
    line = rows["LiqPmin_kPa" if phase == "L" else "VapPmax_kPa"]
    if len(line) < 2 or T < line[0][0] or T > line[-1][0] or (phase == "V" and T >= 647.134):
        return True
    limit = _line_at(line, T)
    return P >= limit if phase == "L" else P <= limit


def verify(kind, n=3000, seed=1):
    """States the rows hold that fail (printed): random temperatures from
    the saturated phases' tops to 700 K, pressures about the saturation and
    critical pressures."""
    import random
    share, sat, err = PROPERTIES[kind]
    rows = read_derived_rows(kind)
    rnd = random.Random(seed)
    missed = checked = 0
    for _ in range(n):
        T = rnd.uniform(380, 700)
        if T < 647.0:
            Ps = nbs_saturated(T)[0]
            liquid = rnd.random() < 0.5
            P = Ps * (1 + rnd.uniform(1e-5, 0.15)) if liquid else Ps * (1 - rnd.uniform(1e-5, 0.6))
        else:
            liquid, P = False, rnd.uniform(20000, 36000)
            if T < TOP_T and P > nbs_saturated(T)[0]:
                liquid = True
        try:
            e = err(T, P, liquid)
        except (ValueError, OverflowError, ZeroDivisionError):
            continue
        checked += 1
        if abs(e) > share and rows_hold(rows, T, P, "L" if liquid else "V"):
            missed += 1
            print(f"  held but {100 * e:+.2f} %: T {T:.3f} K, P {P:.1f} kPa, {'liquid' if liquid else 'vapour'}")
    for T in [273.16 + 2 * i for i in range(187)]:
        for k, phase in ((0, "l"), (1, "v")):
            e = sat(T)[k]
            checked += 1
            if abs(e) > share and rows_hold(rows, T, 0, phase):
                missed += 1
                print(f"  held but {100 * e:+.2f} %: T {T:.3f} K, the saturated {'liquid' if k == 0 else 'vapour'}")
    print(f"{kind}: {checked} states checked, {missed} held that fail")


def derived_rows(kind):
    liquid_top, vapour_top = saturated_top(kind, True), saturated_top(kind, False)
    return (liquid_top, vapour_top, limit_rows(kind, True, liquid_top), limit_rows(kind, False, vapour_top),
            fluid_band_rows(kind))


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
    elif what in ("cp", "conductivity", "iapws-conductivity"):
        kind = {"cp": "Cp", "conductivity": "Cond", "iapws-conductivity": "IapwsCond"}[what]
        lt, vt, liquid, vapour, band = derived_rows(kind)
        print(f"{kind}SatLiqTmax_K\t-\t{math.floor(lt * 100) / 100:g}")
        print(f"{kind}SatVapTmax_K\t-\t{math.floor(vt * 100) / 100:g}")
        for T, P in liquid:
            print(f"{kind}LiqPmin_kPa\t{T:g}\t{P}")
        for T, P in vapour:
            print(f"{kind}VapPmax_kPa\t{T:g}\t{P}")
        for T, lo, hi in band:
            print(f"{kind}FluidPlo_kPa\t{T:g}\t{lo:g}")
        for T, lo, hi in band:
            print(f"{kind}FluidPhi_kPa\t{T:g}\t{hi:g}")
    elif what == "verify":
        for kind in ("Cp", "Cond", "IapwsCond"):
            verify(kind)
    elif what == "sweep":
        print("Along the saturation line, T K (C): Steam against IAPWS-95 (cp) and IAPWS 2011 (conductivity), %")
        print("  T K      C      cp'    cp''     k'     k''   (cp'' of the formulation's own derivatives)")
        for T in [273.16, 283.15] + [273.15 + c for c in range(20, 370, 10)] + [643.15, 645.15, 646.15, 647.0]:
            cl, cv = cp_saturated_errors(T)
            kl, kv = k_saturated_errors(T)
            own = nbs_saturated(T)[2]["cp"] / iapws_saturated(T)[2]["cp"] - 1
            print(f"  {T:7.2f} {T - 273.15:6.1f} {100 * cl:+6.1f} {100 * cv:+6.1f} {100 * kl:+6.1f} {100 * kv:+6.1f}"
                  f"   ({100 * own:+.1f})")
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
        print("  IAPWS-95's cp and IAPWS 2011's conductivity (with the critical enhancement), and Steam's as the "
              "program takes them:")
        for T, P, phase in ((473.15, None, 1), (378.15, None, 1), (474.15, 1554.9, 1), (493.15, 1554.9, 1),
                            (573.15, 8000, 1), (573.15, None, 1), (623.15, None, 1), (643.15, None, 0),
                            (650, 23000, 1), (650, 22500, 1), (700, 25000, 1)):
            if P is None:
                Ps, L, V = nbs_saturated(T)
                _, Lr, Vr = iapws_saturated(T)
                n, r = (L, Lr) if phase == 0 else (V, Vr)
                cp = nbs_cp_difference(T, Ps, phase == 0)
                k = nbs_conductivity(T, 1000 * n["rho"])
                print(f"    {T} K x={phase}: cp {cp:.6g} IAPWS-95 {r['cp']:.6g}; k {k:.6g} IAPWS 2011 "
                      f"{wr.conductivity(T, r['rho']):.6g}")
            else:
                liquid = False
                rho = reference_rho(T, P, liquid)
                print(f"    {T} K {P} kPa: cp {nbs_cp_difference(T, P, liquid):.6g} IAPWS-95 "
                      f"{wr.state(T, rho)['cp']:.6g}; k {nbs_conductivity(T, nbs_rho(T, P, liquid)):.6g} "
                      f"IAPWS 2011 {wr.conductivity(T, rho):.6g}")


if __name__ == "__main__":
    main()
