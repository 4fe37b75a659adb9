#!/usr/bin/env python3
"""IAPWS-95 with today's IAPWS transport, and the substance Water's
correlations, evaluated apart from the program: the reference against which
Water's range (data/water_range.tsv) is measured and from which the expected
values of tests/properties/water_test.cpp and the water fixtures come.

- IAPWS-95 (W. Wagner and A. Pruss, J. Phys. Chem. Ref. Data 31 (2002)
  387-535): the residual sums of tools/helmholtz_reference.py (from
  ../shared/data/helmholtz/steam_iapws95.tsv) with the release's ideal part;
  saturation by equal pressure and Gibbs energy of the two phases.
- Viscosity: IAPWS R12-08, Huber et al., J. Phys. Chem. Ref. Data 38 (2009)
  101-125, mu0 mu1 mu2 (mu2 the critical enhancement).
- Conductivity: IAPWS R15-11, Huber et al., J. Phys. Chem. Ref. Data 41
  (2012) 033102, lambda0 lambda1 + lambda2 with the critical enhancement.
- Water's correlations: Keenan-Keyes (vapour pressure and the superheated
  steam equation) and the saturated-state polynomials as published, in
  English units, converted here (1 psia = 6.894757293168361 kPa, 1 Btu/lbm =
  2.326 kJ/kg, 1 ft3/lbm = 0.0624279606 m3/kg); enthalpies of both from the
  triple-point liquid.

Run by hand (python3 only, no packages):
  tools/water_reference.py check       the releases' own check values
  tools/water_reference.py range       Water's vapour limit by temperature
  tools/water_reference.py saturation  Water against IAPWS-95 along the line
  tools/water_reference.py wet         the qualities of Water's wet states
                                       that hold, by temperature (rows)
  tools/water_reference.py liquid      IAPWS-95's saturated liquid's derived
                                       properties, 575-637 K
  tools/water_reference.py band        the band between Water's vapour-pressure
                                       curve and IAPWS-95's (rows)
  tools/water_reference.py cp          where Water's cp holds (rows)
  tools/water_reference.py hs-liquid   the lowest pressure of a liquid found
                                       from h and s, by temperature (rows)
  tools/water_reference.py pairs [hs ...]  the qualities refused to wet states
                                       found from each pair (rows; an hour or
                                       more for all pairs)
  tools/water_reference.py values      the values the tests take
  tools/water_reference.py pair-values  those of the tests of the pairs, the
                                       band and cp
"""

import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import helmholtz_reference as hr  # noqa: E402

W = hr.Steam()
N0, G0 = hr.STEAM_IDEAL["n"], hr.STEAM_IDEAL["gamma"]
R = W.Rw
TC, RHOC, PC = 647.096, 322.0, 22064.0


def _na_value_and_tau(tau, delta):
    a = at = 0.0
    for n, aa, b, A, B, C, D, beta in W.na.terms:
        dm = delta - 1
        q = dm * dm
        if q == 0:
            continue
        theta = (1 - tau) + A * q ** (1 / (2 * beta))
        Delta = theta * theta + B * q ** aa
        if Delta <= 0:
            continue
        psi = math.exp(-C * q - D * (tau - 1) ** 2)
        a += n * Delta ** b * delta * psi
        at += n * delta * (-2 * theta * b * Delta ** (b - 1) * psi + Delta ** b * (-2 * D * (tau - 1) * psi))
    return a, at


def derivatives(T, rho):
    """(tau, delta, ar, ar_d, ar_dd, ar_t, ar_tt, ar_dt) with the non-analytic terms."""
    tau, delta = TC / T, rho / RHOC
    a, ad, add, at, att, adt = W.res.derivatives(tau, delta)
    nad, nadd, nadt = W.na.derivatives(tau, delta)
    na, nat = _na_value_and_tau(tau, delta)
    e = 1e-6
    natt = (_na_value_and_tau(tau + e, delta)[1] - _na_value_and_tau(tau - e, delta)[1]) / (2 * e)
    return tau, delta, a + na, ad + nad, add + nadd, at + nat, att + natt, adt + nadt


def ideal(tau):
    """(a0 - ln delta, a0_t, a0_tt)."""
    a = N0[0] + N0[1] * tau + N0[2] * math.log(tau)
    at = N0[1] + N0[2] / tau
    att = -N0[2] / tau ** 2
    for n, g in zip(N0[3:], G0):
        E = math.exp(-g * tau)
        a += n * math.log(1 - E)
        at += n * g * (1 / (1 - E) - 1)
        att -= n * g * g * E / (1 - E) ** 2
    return a, at, att


def pressure(T, rho):
    _, delta, _, ad, _, _, _, _ = derivatives(T, rho)
    return rho * R * T * (1 + delta * ad)


def density(T, P, rho):
    """The root of P(T, rho) = P (kPa) by Newton's method from rho."""
    for _ in range(200):
        _, delta, _, ad, add, _, _, _ = derivatives(T, rho)
        p = rho * R * T * (1 + delta * ad)
        dp = R * T * (1 + 2 * delta * ad + delta * delta * add)
        step = (p - P) / dp
        if dp <= 0:
            step = math.copysign(min(abs(step), 0.05 * rho), step)
        rho -= step
        if abs(step) < 1e-14 * rho:
            break
    return rho


def state(T, rho):
    """dict of P kPa, v, u, h, s (from the triple-point liquid), cv, cp, w2, dP/drho, dP/dT."""
    tau, delta, a, ad, add, at, att, adt = derivatives(T, rho)
    a0, a0t, a0tt = ideal(tau)
    P = rho * R * T * (1 + delta * ad)
    u = R * T * tau * (a0t + at)
    s = R * (tau * (a0t + at) - a0 - math.log(delta) - a)
    cv = -R * tau * tau * (a0tt + att)
    num = 1 + delta * ad - delta * tau * adt
    J = 1 + 2 * delta * ad + delta * delta * add
    cp = cv + R * num * num / J
    return dict(P=P, rho=rho, v=1 / rho, u=u, h=u + P / rho, s=s, cv=cv, cp=cp, dPdrho=R * T * J,
                dPdT=rho * R * num)


def gibbs(T, rho):
    tau, delta, a, ad, _, _, _, _ = derivatives(T, rho)
    return a + delta * ad + math.log(delta)  # less the ideal part's T terms, equal in both phases


def saturation(T):
    """(P kPa, rhoL, rhoV): equal pressure and Gibbs energy, from the
    auxiliary vapour-pressure equation of Wagner and Pruss (1993)."""
    th = 1 - T / TC
    a = (-7.85951783, 1.84408259, -11.7866497, 22.6807411, -15.9618719, 1.80122502)
    e = (1, 1.5, 3, 3.5, 4, 7.5)
    P0 = PC * math.exp(TC / T * sum(ai * th ** ei for ai, ei in zip(a, e)))
    dl = 1 + 1.99274064 * th ** (1 / 3) + 1.09965342 * th ** (2 / 3) - 0.510839303 * th ** (5 / 3) \
        - 1.75493479 * th ** (16 / 3) - 45.5170352 * th ** (43 / 3) - 6.74694450e5 * th ** (110 / 3)
    dv = math.exp(-2.03150240 * th ** (2 / 6) - 2.68302940 * th ** (4 / 6) - 5.38626492 * th ** (8 / 6)
                  - 17.2991605 * th ** (18 / 6) - 44.7586581 * th ** (37 / 6) - 63.9201063 * th ** (71 / 6))
    rl, rv = dl * RHOC, dv * RHOC
    for _ in range(200):
        out = []
        for rho in (rl, rv):
            _, delta, _, ad, add, _, _, _ = derivatives(T, rho)
            J = 1 + 2 * delta * ad + delta * delta * add
            out.append((rho * R * T * (1 + delta * ad), gibbs(T, rho), J))
        (pL, gL, JL), (pV, gV, JV) = out
        F1, F2 = pL - pV, gL - gV
        a11, a12, a21, a22 = R * T * JL, -R * T * JV, JL / rl, -JV / rv
        det = a11 * a22 - a12 * a21
        dL, dV = (F1 * a22 - F2 * a12) / det, (a11 * F2 - a21 * F1) / det
        rl, rv = rl - dL, rv - dV
        if abs(dL) < 1e-13 * rl and abs(dV) < 1e-13 * rv:
            break
    return pressure(T, rl), rl, rv


# IAPWS 2008 viscosity: H0..H3 and Hij (i in 1/Tbar - 1, j in rhobar - 1).
VH0 = (1.67752, 2.20462, 0.6366564, -0.241605)
VHij = {(0, 0): 0.520094, (1, 0): 0.0850895, (2, 0): -1.08374, (3, 0): -0.289555,
        (0, 1): 0.222531, (1, 1): 0.999115, (2, 1): 1.88797, (3, 1): 1.26613, (5, 1): 0.120573,
        (0, 2): -0.281378, (1, 2): -0.906851, (2, 2): -0.772479, (3, 2): -0.489837, (4, 2): -0.257040,
        (0, 3): 0.161913, (1, 3): 0.257399,
        (0, 4): -0.0325372, (3, 4): 0.0698452,
        (4, 5): 0.00872102,
        (3, 6): -0.00435673, (5, 6): -0.000593264}


def correlation_length(T, rho):
    """xi nm of the critical enhancements (0 where the crossover term is negative)."""
    rb = rho / RHOC
    zeta = PC / RHOC / state(T, rho)["dPdrho"]
    TR = 1.5 * TC
    zetaR = PC / RHOC / state(TR, rho)["dPdrho"]
    dchi = rb * (zeta - zetaR * TR / T)
    return 0.13 * (dchi / 0.06) ** (0.630 / 1.239) if dchi > 0 else 0.0


def viscosity(T, rho, critical=True):
    """Pa s."""
    Tb, rb = T / TC, rho / RHOC
    mu0 = 100 * math.sqrt(Tb) / sum(h / Tb ** i for i, h in enumerate(VH0))
    mu1 = math.exp(rb * sum(h * (1 / Tb - 1) ** i * (rb - 1) ** j for (i, j), h in VHij.items()))
    mu2 = 1.0
    if critical and 0.9 < Tb < 1.2 and rho > 1:
        xi = correlation_length(T, rho)
        qC, qD = 1 / 1.9, 1 / 1.1
        if xi <= 0:
            Y = 0.0
        elif xi <= 0.3817016416:
            Y = 0.2 * qC * xi * (qD * xi) ** 5 * (1 - qC * xi + (qC * xi) ** 2 - 765 / 504 * (qD * xi) ** 2)
        else:
            psiD = math.acos((1 + qD * qD * xi * xi) ** -0.5)
            c = qC * xi
            w = abs((c - 1) / (c + 1)) ** 0.5 * math.tan(psiD / 2)
            Lw = math.log((1 + w) / (1 - w)) if c > 1 else 2 * math.atan(abs(w))
            Y = (math.sin(3 * psiD) / 12 - math.sin(2 * psiD) / (4 * c) + (1 - 1.25 * c * c) * math.sin(psiD) / c ** 2
                 - ((1 - 1.5 * c * c) * psiD - abs(c * c - 1) ** 1.5 * Lw) / c ** 3)
        mu2 = math.exp(0.068 * Y)
    return mu0 * mu1 * mu2 * 1e-6


# IAPWS 2011 conductivity: L0..L4 and Lij, and the critical enhancement.
LK = (2.443221e-3, 1.323095e-2, 6.770357e-3, -3.454586e-3, 4.096266e-4)
LIJ = ((1.60397357, -0.646013523, 0.111443906, 0.102997357, -0.0504123634, 0.00609859258),
       (2.33771842, -2.78843778, 1.53616167, -0.463045512, 0.0832827019, -0.00719201245),
       (2.19650529, -4.54580785, 3.55777244, -1.40944978, 0.275418278, -0.0205938816),
       (-1.21051378, 1.60812989, -0.621178141, 0.0716373224, 0.0, 0.0),
       (-2.7203370, 4.57586331, -3.18369245, 1.1168348, -0.19268305, 0.012913842))


def conductivity(T, rho, critical=True):
    """W/m-K."""
    Tb, rb = T / TC, rho / RHOC
    l0 = math.sqrt(Tb) / sum(c / Tb ** k for k, c in enumerate(LK))
    l1 = math.exp(rb * sum(LIJ[i][j] * (1 / Tb - 1) ** i * (rb - 1) ** j for i in range(5) for j in range(6)))
    l2 = 0.0
    if critical:
        st = state(T, rho)
        xi = correlation_length(T, rho)
        if xi > 0:
            y = xi / 0.40
            cpb = st["cp"] / R
            kappa = st["cp"] / st["cv"]
            if y >= 1.2e-7:
                Z = 2 / (math.pi * y) * (((1 - 1 / kappa) * math.atan(y) + y / kappa)
                                         - (1 - math.exp(-1 / (1 / y + y * y / (3 * rb * rb)))))
                l2 = 177.8514 * rb * cpb * Tb / (viscosity(T, rho) * 1e6) * Z
    return (l0 * l1 + l2) * 1e-3


# The substance Water's correlations (English working units).
KPA_PER_PSIA = 6.894757293168361


def F_of(TK):
    return (TK - 273.15) * 1.8 + 32


def psat_water(TF):
    TK = (TF - 32) / 1.8 + 273.15
    x = 647.27 - TK
    E = x * (3.2437814 + 0.00586826 * x + 1.1702379e-8 * x ** 3) / (TK * (1 + 0.0021878462 * x))
    return 3206.182232 / 10 ** E


def _kk(TK, p):
    A = (2641.62 / TK) * 10 ** (80870 / TK ** 2)
    B0 = 1.89 - A
    D = 1.89 - A * (2 + 372420 / TK ** 2)
    g = 162460 / TK
    k = 0.21828 * TK
    m = 126970 / TK
    X = B0 * g - 2 * D * (82.546 - g)
    Y = 2 * D * (k - m) - B0 * m
    Wt = B0 * p * p / (2 * TK * TK)
    return B0, D, g, X, Y, Wt


def h_vapour_water(TF, P):
    TK = TF / 1.8 + 255.38
    p = P / 14.6959
    B0, D, g, X, Y, Wt = _kk(TK, p)
    h0 = 775.596 + 0.63296 * TK + 1.62467e-4 * TK * TK + 47.3635 * math.log10(TK)
    return h0 + 0.043557 * (D * p + Wt * (B0 * (82.546 - g + 2 * Y * Wt) - X))


def v_vapour_water(TF, P):
    TK = 0.5555556 * TF + 255.38
    p = P / 14.6959
    A = (2641.62 / TK) * 10 ** (80870 / TK ** 2)
    B0 = 1.89 - A
    return 0.0160185 * (4.55504 * TK / p + B0 * (1 + (B0 * p / TK ** 2) * (
        (82.546 - 162460 / TK) + (B0 * p) ** 2 * (0.21828 * TK - 126970 / TK) / TK ** 2)))


def hf_water(T):
    return (-32.459904 + 1.0249349 * T - 0.00041497723 * T ** 2 + 3.0776818e-6 * T ** 3 - 1.2602857e-8 * T ** 4
            + 3.065808e-11 * T ** 5 - 3.8340495e-14 * T ** 6 + 1.9906834e-17 * T ** 7)


def vf_water(T):
    b = T / 1000
    return (1.5852859 + 0.2603053 * b - 0.7238563 * b ** 2 + 10.972684 * b ** 3 - 25.342969 * b ** 4
            + 23.071255 * b ** 5) / 100


def hg_water(T):
    y = math.log(psat_water(T)) / 2.3059
    return 1105.9387 + y * (32.756807 + y * (4.6198474 + y * (0.20672996 + y * (-0.5411693 + y * (
        0.49241362 - 0.17884885 * y)))))


H0_WATER = hf_water(F_of(273.16)) * 2.326
FT3LB = 0.0624279606


def water_vapour(TK, PkPa):
    """(v m3/kg, h kJ/kg from the triple-point liquid) of Water's superheated-steam equation."""
    TF, P = F_of(TK), PkPa / KPA_PER_PSIA
    return v_vapour_water(TF, P) * FT3LB, h_vapour_water(TF, P) * 2.326 - H0_WATER


def water_cp_vapour(TK, PkPa, dT=1e-3):
    """cp of the superheated-steam equation by a central difference, kJ/kg-K."""
    return (water_vapour(TK + dT, PkPa)[1] - water_vapour(TK - dT, PkPa)[1]) / (2 * dT)


def reference_vapour(TK, PkPa):
    """IAPWS-95's vapour at (T, P): the gas branch (beyond its own saturation
    pressure, the metastable vapour)."""
    return state(TK, density(TK, PkPa, PkPa / (R * TK)))


V_LIMIT, H_LIMIT = 0.10, 25.0


def holds(TK, PkPa):
    v, h = water_vapour(TK, PkPa)
    ref = reference_vapour(TK, PkPa)
    return abs(v / ref["v"] - 1) <= V_LIMIT and abs(h - ref["h"]) <= H_LIMIT, v / ref["v"] - 1, h - ref["h"]


def vapour_limit(TK):
    """The highest pressure (kPa, to 1 kPa) up to which Water's vapour at TK
    holds, scanning from half its saturation pressure; None when it holds
    up to the saturation pressure."""
    Ps = psat_water(F_of(TK)) * KPA_PER_PSIA
    Ps = min(Ps, PC * 1.0)
    grid = [Ps * (0.5 + 0.5 * k / 200) for k in range(201)]
    last = grid[0]
    for P in grid:
        if not holds(TK, P)[0]:
            lo, hi = last, P
            while hi - lo > 1:
                mid = (lo + hi) / 2
                lo, hi = (mid, hi) if holds(TK, mid)[0] else (lo, mid)
            return lo
        last = P
    return None


def water_saturated(TK):
    """Water's saturated liquid and vapour at TK: (h', v', h'', v''), h from
    the triple-point liquid; v'' the superheated-steam equation at Water's
    own saturation pressure, as the program takes it."""
    TF = F_of(TK)
    return (hf_water(TF) * 2.326 - H0_WATER, vf_water(TF) * FT3LB, hg_water(TF) * 2.326 - H0_WATER,
            v_vapour_water(TF, psat_water(TF)) * FT3LB)


_SAT_CACHE = {}


def _saturated_pair(TK):
    """Water's saturated phases and IAPWS-95's at TK (cached)."""
    if TK not in _SAT_CACHE:
        _, rl, rv = saturation(TK)
        L_, V_ = state(TK, rl), state(TK, rv)
        _SAT_CACHE[TK] = water_saturated(TK), (L_["h"], L_["v"], V_["h"], V_["v"])
    return _SAT_CACHE[TK]


def wet_errors(TK, x):
    """Water's wet state of quality x at TK against IAPWS-95's at the same T
    and x: (h - h_ref kJ/kg, v / v_ref - 1). Both are mixtures of their own
    saturated phases, h = h' + x (h'' - h'), v likewise."""
    (hf, vf, hg, vg), (hr_f, vr_f, hr_g, vr_g) = _saturated_pair(TK)
    h, v = hf + x * (hg - hf), vf + x * (vg - vf)
    hr, vr = hr_f + x * (hr_g - hr_f), vr_f + x * (vr_g - vr_f)
    return h - hr, v / vr - 1


def latent_heat(TK):
    """IAPWS-95's h'' - h' at TK, kJ/kg."""
    _, (hr_f, _, hr_g, _) = _saturated_pair(TK)
    return hr_g - hr_f


# A saturated or wet state is judged by what is computed from it: its volume
# within 10 % and its enthalpy within 5 % of the latent heat at its
# temperature, so that a quality found from its h lies within 0.05 of the
# reference's (the single phases keep the records' 10 % and 25 kJ/kg: 25
# kJ/kg is some 1 % of the saturated vapour's enthalpy).
WET_H_SHARE = 0.05


def wet_holds(TK, x):
    dh, dv = wet_errors(TK, x)
    return abs(dh) <= WET_H_SHARE * latent_heat(TK) and abs(dv) <= V_LIMIT


def wet_band(TK):
    """(lowest, highest) quality of Water's wet states at TK that hold, None
    where none does. At a temperature the error in h is linear in x and the
    relative error in v a weighted mean of the phases' (weights (1 - x) v'
    and x v'' of the reference), so the qualities that hold are one interval,
    found from where each error crosses its bound (bisected to 1e-12)."""
    def edge(ok_at, bad_at):
        lo, hi = ok_at, bad_at
        while abs(hi - lo) > 1e-12:
            mid = (lo + hi) / 2
            lo, hi = (mid, hi) if wet_holds(TK, mid) else (lo, mid)
        return lo
    # A quality that holds: the one whose h error is 0, where v holds too.
    dh0, dh1 = wet_errors(TK, 0)[0], wet_errors(TK, 1)[0]
    inside = min(max(-dh0 / (dh1 - dh0), 0.0), 1.0) if dh1 != dh0 else 0.0
    if not wet_holds(TK, inside):
        grid = [k / 1000 for k in range(1001)]
        held = [x for x in grid if wet_holds(TK, x)]
        if not held:
            return None
        inside = held[len(held) // 2]
    low = 0.0 if wet_holds(TK, 0) else edge(inside, 0.0)
    high = 1.0 if wet_holds(TK, 1) else edge(inside, 1.0)
    return low, high


def saturated_edge(x, lo, hi):
    """The highest temperature (K, bisected to 1e-7) between lo, where the
    state of quality x holds, and hi, where it does not."""
    while hi - lo > 1e-7:
        mid = (lo + hi) / 2
        lo, hi = (mid, hi) if wet_holds(mid, x) else (lo, mid)
    return lo


# The edges of the saturated phases (bisected): the saturated vapour's h''
# leaves 5 % of the latent heat at 600.684 K, the saturated liquid's v'
# leaves 10 % at 637.143 K.
def vapour_edge():
    return saturated_edge(1, 590, 610)


def liquid_edge():
    return saturated_edge(0, 630, 640)


# The temperatures of the wet rows: from the saturated vapour's edge (to
# 0.01 K inward) by quarters in its first kelvin, where the highest quality
# turns, by kelvins to the saturated liquid's edge, then by halves, by
# tenths near the top, ending below IAPWS-95's critical temperature
# (647.096 K).
WET_ROWS_T = ([600.68, 600.75, 601, 601.25, 601.5, 601.75] + list(range(602, 638)) + [637.14, 637.5] +
              [638 + k / 2 for k in range(17)] + [646.6, 646.7, 646.8, 646.9, 647.0, 647.05, 647.09])


def wet_rows():
    """Rows (T, lowest x, highest x) of the wet states that hold, each edge
    moved inward so that the line between rows never leaves the band (the
    largest excess of the line over the measured edge at 49 points between
    two rows, then rounded inward to 1e-4)."""
    bands = [wet_band(T) for T in WET_ROWS_T]
    lows = [b[0] for b in bands]
    highs = [b[1] for b in bands]

    def excess(values, sign):
        # The largest amount by which the line between rows k and k+1 lies
        # beyond the band's edge (sign +1 for the highest x, -1 for the lowest).
        out = []
        for k in range(len(WET_ROWS_T) - 1):
            T0, T1 = WET_ROWS_T[k], WET_ROWS_T[k + 1]
            worst = 0.0
            for j in range(1, 50):
                T = T0 + (T1 - T0) * j / 50
                line = values[k] + (values[k + 1] - values[k]) * j / 50
                band = wet_band(T)
                edge = band[1] if sign > 0 else band[0]
                worst = max(worst, sign * (line - edge))
            out.append(worst)
        return out

    eh, el = excess(highs, 1), excess(lows, -1)
    rows = []
    for k, T in enumerate(WET_ROWS_T):
        around_h = max(eh[k - 1] if k > 0 else 0, eh[k] if k < len(eh) else 0)
        around_l = max(el[k - 1] if k > 0 else 0, el[k] if k < len(el) else 0)
        high = min(1.0, math.floor((highs[k] - around_h) * 1e4) / 1e4)
        low = max(0.0, math.ceil((lows[k] + around_l) * 1e4) / 1e4)
        rows.append((T, low, high))
    return rows


def quality_temperatures(rows, x):
    """The temperatures (K) at which quality x holds by the rows' lines, as
    properties/classic/quality_rows.h reads them: intervals, rising, from
    100 K (below the first row every quality holds)."""
    held = [[100.0, rows[0][0]]]
    for (T0, l0, h0), (T1, l1, h1) in zip(rows, rows[1:]):
        t0, t1 = 0.0, 1.0
        for fa, fb, at_most in ((l0, l1, True), (h0, h1, False)):
            in_a = fa <= x if at_most else fa >= x
            in_b = fb <= x if at_most else fb >= x
            if in_a and in_b:
                continue
            if not in_a and not in_b:
                t0, t1 = 1.0, 0.0
                continue
            t = (x - fa) / (fb - fa)
            if in_a:
                t1 = min(t1, t)
            else:
                t0 = max(t0, t)
        if t0 <= t1:
            a, b = T0 + (T1 - T0) * t0, T0 + (T1 - T0) * t1
            if held[-1][1] >= a:
                held[-1][1] = max(held[-1][1], b)
            else:
                held.append([a, b])
    return held



# --- Water's saturated and wet states by the pair they are found from ------
#
# A state found from a pair of properties other than (T, x) and (P, x) is
# judged as a direct state is, against IAPWS-95's state with the same two
# values (each measured from its own triple-point liquid, as above): its
# temperature within 2 K, its quality within 0.05 and its enthalpy within 5 %
# of IAPWS-95's latent heat at its temperature. The quality of a single phase
# of IAPWS-95 (where the pair's values lie beside its dome) is its enthalpy
# beyond the saturated phase's at its temperature in latent heats, the
# measure a direct state's h is judged by. Where the pair fixes the state
# poorly (h and s next to the saturated liquid, whose isotherms run nearly
# along its line; a property near its extremum along a line of constant
# quality), Water's small errors move that state by kelvins.

KJKG_PER_BTULB = 2.326
KJKGK_PER_BTULBR = 1 / 0.238846


def sf_water(T):
    a = (T - 360) / 3100
    return (0.515755 + 3.96796 * a - 4.59799 * a ** 2 + 34.2517 * a ** 3 - 60.7233 * a ** 4 - 367.036 * a ** 5
            + 12035.9 * a ** 6 + 123466 * a ** 7)


def sg_water(T):
    """Water's saturated vapour's entropy: the Clapeyron relation by its centred difference."""
    Tu, Tl = min(T + 0.1, 705.44), T - 0.1
    Ps = psat_water(T)
    return sf_water(T) + 0.18509 * (v_vapour_water(T, Ps) - vf_water(T)) * (psat_water(Tu) - psat_water(Tl)) / (Tu - Tl)


S0_WATER = sf_water(F_of(273.16)) * KJKGK_PER_BTULBR


def water_wet_state(TK, x):
    """Water's saturated or wet state of quality x at TK (over liquid water):
    T, P kPa, h, u kJ/kg, s kJ/kg-K, v m3/kg, h and s from the triple-point
    liquid, as the program computes them from (T, x)."""
    TF = F_of(TK)
    P = psat_water(TF)
    hf, hg = hf_water(TF), hg_water(TF)
    vf, vg = vf_water(TF), v_vapour_water(TF, P)
    sf, sg = sf_water(TF), sg_water(TF)
    h = (hf + x * (hg - hf)) * KJKG_PER_BTULB - H0_WATER
    v = (vf + x * (vg - vf)) * FT3LB
    PkPa = P * KPA_PER_PSIA
    return dict(T=TK, P=PkPa, h=h, u=h - PkPa * v, s=(sf + x * (sg - sf)) * KJKGK_PER_BTULBR - S0_WATER, v=v, x=x)


class ReferenceLine:
    """IAPWS-95's saturated phases on a grid of T (0.05 K to 640 K, 0.01 K to
    646 K, 0.002 K to 647.09 K), read between its points by the cubic through
    the four nearest: P, and h, u, s, v of the liquid (1) and the vapour (2).
    From 265 K: below the triple point its phase equilibrium carried on (the
    metastable liquid), where a pair's state of a wet state just above it may
    lie."""
    KEYS = ("P", "h1", "h2", "u1", "u2", "s1", "s2", "v1", "v2", "r1", "r2")
    TOP = 647.09

    def __init__(self):
        grid = [265 + 0.05 * k for k in range(int((640 - 265) / 0.05) + 1)]
        grid += [640 + 0.01 * k for k in range(1, 601)] + [646 + 0.002 * k for k in range(1, 546)]
        self.T = grid
        self.rows = [self._exact(T) for T in grid]

    @staticmethod
    def _exact(T):
        P, rl, rv = saturation(T)
        L_, V_ = state(T, rl), state(T, rv)
        return (P, L_["h"], V_["h"], L_["u"], V_["u"], L_["s"], V_["s"], L_["v"], V_["v"], rl, rv)

    def at(self, T):
        """dict of the saturated phases at T (273.16 K to 647.09 K)."""
        import bisect
        Ts = self.T
        k = min(max(bisect.bisect_right(Ts, T) - 1, 1), len(Ts) - 3)
        xs = Ts[k - 1:k + 3]
        ws = []
        for i in range(4):
            wgt = 1.0
            for j in range(4):
                if j != i:
                    wgt *= (T - xs[j]) / (xs[i] - xs[j])
            ws.append(wgt)
        rows = self.rows[k - 1:k + 3]
        vals = [sum(ws[i] * rows[i][n] for i in range(4)) for n in range(len(self.KEYS))]
        d = dict(zip(self.KEYS, vals))
        d["L"] = d["h2"] - d["h1"]
        return d

    def check(self):
        """The largest relative difference of the interpolated line from the
        exact saturated phases, at points between the grid's."""
        worst = 0.0
        for T in [280.013 + 3.7 * k for k in range(96)] + [640.003 + 0.0917 * k for k in range(65)] + \
                [646.0007 + 0.01 * k for k in range(108)]:
            exact, got = self._exact(T), self.at(T)
            for n, key in enumerate(self.KEYS[:9]):
                scale = abs(exact[n]) + (100 if key[0] in "hu" else 1 if key[0] == "s" else 0)
                worst = max(worst, abs(got[key] - exact[n]) / scale)
        return worst

    def Tsat(self, P):
        lo, hi = self.T[0], self.TOP
        if not (self.at(lo)["P"] <= P <= self.at(hi)["P"]):
            return None
        for _ in range(60):
            mid = (lo + hi) / 2
            lo, hi = (mid, hi) if self.at(mid)["P"] < P else (lo, mid)
        return (lo + hi) / 2


_LINE = None


def reference_line():
    global _LINE
    if _LINE is None:
        _LINE = ReferenceLine()
    return _LINE


def _line_quality(sat, k, y):
    return (y - sat[k + "1"]) / (sat[k + "2"] - sat[k + "1"])


def _reference_wet(T, x):
    sat = reference_line().at(T)
    return dict(T=T, x=x, h=sat["h1"] + x * sat["L"], P=sat["P"], kind="wet")


def _single_phase(unknowns, residual, start):
    """Newton's method on (T, rho) or rho alone from start; the state (dict
    of state()) or None."""
    T, rho = start
    for _ in range(80):
        f, st = residual(T, rho)
        if unknowns == 1:
            e = 1e-7 * rho
            g, _ = residual(T, rho + e)
            d = (g[0] - f[0]) / e
            if d == 0:
                return None
            step = f[0] / d
            step = max(min(step, 0.2 * rho), -0.2 * rho)
            rho -= step
            done = abs(step) < 1e-13 * rho
        else:
            eT, er = 1e-6 * T, 1e-7 * rho
            gT, _ = residual(T + eT, rho)
            gr, _ = residual(T, rho + er)
            J = ((gT[0] - f[0]) / eT, (gr[0] - f[0]) / er, (gT[1] - f[1]) / eT, (gr[1] - f[1]) / er)
            det = J[0] * J[3] - J[1] * J[2]
            if det == 0:
                return None
            dT = (f[0] * J[3] - f[1] * J[1]) / det
            dr = (J[0] * f[1] - J[2] * f[0]) / det
            scale = max(abs(dr) / (0.2 * rho), abs(dT) / 20, 1)
            T, rho = T - dT / scale, rho - dr / scale
            done = abs(dT) < 1e-11 * T and abs(dr) < 1e-12 * rho
        if not (rho > 0 and T > 200):
            return None
        if done:
            break
    f, st = residual(T, rho)
    if max(abs(v) for v in f) > 1e-7:
        return None
    st = dict(st)
    st["T"] = T
    return st


def _values_of(k, st, T):
    return T if k == "T" else st[k]


def _reference_single(pair, values, T0, liquid):
    """IAPWS-95's single-phase state (stable: the liquid at or above its
    saturation pressure, the vapour at or below it, any fluid above Tc) with
    the pair's values, from the phase beside the saturated one at T0."""
    line = reference_line()
    sat = line.at(min(max(T0, 273.2), line.TOP))
    rho0 = sat["r1"] if liquid else sat["r2"]
    ks = [k for k in pair if k != "T"]

    def residual(T, rho):
        st = state(T, rho)
        out = []
        for k in ks:
            y = values[k]
            out.append(st[k] / y - 1 if k in "Pv" else (st[k] - y) / (abs(y) + (100 if k in "hu" else 1)))
        return out, st

    T = values["T"] if "T" in pair else T0
    st = _single_phase(len(ks) if "T" not in pair else 1, residual, (T, rho0))
    if st is None:
        return None
    T = st["T"]
    if T < line.TOP:
        s = line.at(T)
        if (liquid and st["P"] < s["P"] * (1 - 1e-9)) or (not liquid and st["P"] > s["P"] * (1 + 1e-9)):
            return None
        x = (st["h"] - s["h1"]) / s["L"]
        return dict(T=T, x=x, h=st["h"], P=st["P"], kind="liquid" if liquid else "vapour")
    return dict(T=T, x=None, h=st["h"], P=st["P"], kind="fluid")


_SCAN = None


def _scan_points():
    """The line's points every 0.5 K (0.02 K from 640 K), with its phases there."""
    global _SCAN
    if _SCAN is None:
        line = reference_line()
        pts, T = [], line.T[0]
        while T < line.TOP:
            pts.append(T)
            T += 0.5 if T < 640 else 0.02
        pts.append(line.TOP)
        _SCAN = [(T, line.at(T)) for T in pts]
    return _SCAN


def _roots_on_line(f, near=None):
    """The roots of f(T, sat) along the line, bracketed between its scan
    points and bisected: within 60 K of near where it has one there, else
    along the whole line."""
    if isinstance(near, (int, float)):
        out = _roots_on_line(f, (near - 60, near + 60))
        if out:
            return out
        near = None
    window = near if isinstance(near, tuple) else None
    line = reference_line()
    out = []
    prev = None
    for T, sat in _scan_points():
        if window is not None and not window[0] <= T <= window[1]:
            continue
        v = f(T, sat)
        if prev is not None and (v == 0 or (prev[1] < 0) != (v < 0)):
            # The Illinois form of false position, to 1e-10 K.
            a, fa, b, fb = prev[0], prev[1], T, v
            side = 0
            while abs(b - a) > 1e-10 and fb != 0:
                m = b - fb * (b - a) / (fb - fa) if fb != fa else (a + b) / 2
                fm = f(m, line.at(m))
                if (fm < 0) != (fb < 0):
                    a, fa = b, fb
                    side = 0
                else:
                    fa = fa / 2 if side == 1 else fa
                    side = 1
                b, fb = m, fm
                if abs(fm) == 0:
                    break
            out.append(b)
        prev = (T, v)
    return out


def reference_state(pair, st):
    """IAPWS-95's state with the values of Water's state st for the pair (two
    letters of T, P, h, u, s, v, x): dict T, x, h, kind; None where IAPWS-95
    has none (a value no saturated state of that quality has)."""
    line = reference_line()
    a, b = pair
    if b == "x":
        x = st["x"]
        roots = _roots_on_line(lambda T, sat: sat[a + "1"] + x * (sat[a + "2"] - sat[a + "1"]) - st[a], st["T"])
        if not roots:
            return None
        return _reference_wet(min(roots, key=lambda T: abs(T - st["T"])), x)
    values = dict(st)
    # Beside the dome where no stable single phase has the pair's values
    # (h below the saturated liquid's at T, where the liquid's h rises with
    # P; v below the least volume of the liquid at P), the state of the line
    # carried on beyond its end: the limit of the states beside it.
    if a == "T":
        x = _line_quality(line.at(st["T"]), b, st[b])
        if 0 <= x <= 1:
            return _reference_wet(st["T"], x)
        return _reference_single(pair, values, st["T"], x < 0) or _reference_wet(st["T"], x)
    if a == "P":
        T = line.Tsat(st["P"])
        if T is not None:
            x = _line_quality(line.at(T), b, st[b])
            if 0 <= x <= 1:
                return _reference_wet(T, x)
            return _reference_single(pair, values, T, x < 0) or _reference_wet(T, x)
        return _reference_single(pair, values, st["T"], st["x"] < 0.5)

    roots = _roots_on_line(lambda T, sat: _line_quality(sat, a, st[a]) - _line_quality(sat, b, st[b]), st["T"])
    wet = [T for T in roots if 0 <= _line_quality(line.at(T), a, st[a]) <= 1]
    if wet:
        T = min(wet, key=lambda t: abs(t - st["T"]))
        return _reference_wet(T, _line_quality(line.at(T), a, st[a]))
    if roots:
        T = min(roots, key=lambda t: abs(t - st["T"]))
        liquid = _line_quality(line.at(T), a, st[a]) < 0
    else:
        liquid = st["x"] < 0.5
    ref = _reference_single(pair, values, st["T"], liquid) or _reference_single(pair, values, st["T"], not liquid)
    if ref is None and roots:
        T = min(roots, key=lambda t: abs(t - st["T"]))
        ref = _reference_wet(T, _line_quality(line.at(T), a, st[a]))
    return ref


PAIR_T, PAIR_X, PAIR_H = 2.0, 0.05, 0.05


def water_program_state(TK, x):
    """Water's wet state as the program answers it: h, u and s as its
    correlations give them, not moved to its own triple-point liquid (0.046
    kJ/kg and -0.00115 kJ/kg-K there). A user gives the pairs such values
    (IAPWS-95's, measured from its triple-point liquid): near the saturated
    liquid, where h and s fix the temperature poorly, moving s by 0.00115
    moves the state found by kelvins."""
    st = dict(water_wet_state(TK, x))
    st["h"] += H0_WATER
    st["u"] += H0_WATER
    st["s"] += S0_WATER
    return st


# The family whose pairs are measured: its wet state as the program answers
# it (TK, x -> dict of T, P, h, u, s, v, x) and the qualities its wet rows
# hold at T ((low, high) or None). Water's here; tools/nbs_steam_range.py
# pairs sets Steam's.
PAIR_FAMILY = {"state": None, "wet_band": None}


def pair_errors(pair, TK, x):
    """The family's state of quality x at TK as the pair finds it, against
    IAPWS-95's of the same pair (the same values, as a user gives them): (T -
    T_ref K, x - x_ref, (h - h_ref) / L at TK, the reference's kind), or None
    where IAPWS-95 has no such state."""
    st = (PAIR_FAMILY["state"] or water_program_state)(TK, x)
    ref = reference_state(pair, st)
    if ref is None:
        return None
    L = reference_line().at(TK)["L"]
    return (TK - ref["T"], None if ref["x"] is None else x - ref["x"], (st["h"] - ref["h"]) / L, ref["kind"])


def pair_holds(pair, TK, x):
    e = pair_errors(pair, TK, x)
    return e is not None and abs(e[0]) <= PAIR_T and e[1] is not None and abs(e[1]) <= PAIR_X and \
        abs(e[2]) <= PAIR_H


# The pairs judged (T with x and P with x are the direct states; T with s
# holds wherever the direct state does).
PAIRS = ("Th", "Tu", "Tv", "Ph", "Pu", "Ps", "Pv", "hs", "us", "hv", "uv", "sv", "hx", "ux", "sx", "vx")


def _rows_of(name):
    """The rows (T, value) of a name in data/water_range.tsv."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "water_range.tsv")
    out = []
    with open(path) as f:
        for line in f:
            fields = line.rstrip("\n").split("\t")
            if fields[0] == name:
                out.append((float(fields[1]), float(fields[2])))
    return out


def _line_between(rows, T):
    for (a, fa), (b, fb) in zip(rows, rows[1:]):
        if a <= T <= b:
            return fa + (fb - fa) * (T - a) / (b - a)
    return None


_WET_ROWS = None


def wet_rows_band(T):
    """The qualities the program's wet rows hold at T (its data file): (low, high), None where none."""
    global _WET_ROWS
    if _WET_ROWS is None:
        _WET_ROWS = (_rows_of("WetXmin"), _rows_of("WetXmax"))
    lows, highs = _WET_ROWS
    if T <= lows[0][0]:
        return 0.0, 1.0
    lo, hi = _line_between(lows, T), _line_between(highs, T)
    if lo is None or hi is None or lo > hi:
        return None
    return lo, hi


# The qualities sampled at a temperature: 0.01 apart, and by eighths of a
# decade from 1e-9 next to 0 and 1, where a pair fixes the saturated phases'
# states poorly (v with a quality turns along the line where the liquid's
# volume and a small quality of the vapour's change alike: 1e-6 at 325 K,
# 0.001 at 490 K).
PAIR_X_SAMPLES = sorted(set([0.0, 1.0] + [k / 100 for k in range(1, 100)] +
                            [10 ** (-9 + k / 8) for k in range(57)] + [1 - 10 ** (-9 + k / 8) for k in range(57)]))
# v with a quality: that turn is a narrow band along the line (a fifth of
# its quality wide), sampled by 32nds of a decade up to 0.02.
PAIR_X_SAMPLES_V = sorted(set(PAIR_X_SAMPLES + [10 ** (-9 + k / 32) for k in range(241)]))


def pair_refused(pair, T):
    """The qualities at T that the wet rows hold and the pair's state does
    not, as intervals within 0..1, each edge bisected to 1e-12 in x
    (relative next to 0 and 1). An interval that reaches the edge of what
    the wet rows hold is carried on to 0 or 1: those qualities are refused
    already, and a band of the pair's may cover them or not."""
    band = (PAIR_FAMILY["wet_band"] or wet_rows_band)(T)
    if band is None:
        return []
    wl, wh = band
    xs = [x for x in (PAIR_X_SAMPLES_V if pair == "vx" else PAIR_X_SAMPLES) if wl <= x <= wh]
    if not xs or xs[0] > wl:
        xs.insert(0, wl)
    if xs[-1] < wh:
        xs.append(wh)

    def refused(x):
        return not pair_holds(pair, T, x)
    flags = [refused(x) for x in xs]

    def edge(ok, bad):
        for _ in range(60):
            if abs(bad - ok) <= 1e-12 * max(1e-3, abs(ok)):
                break
            mid = (ok + bad) / 2
            ok, bad = (ok, mid) if refused(mid) else (mid, bad)
        return bad
    out = []
    k = 0
    while k < len(xs):
        if not flags[k]:
            k += 1
            continue
        j = k
        while j + 1 < len(xs) and flags[j + 1]:
            j += 1
        lo = 0.0 if k == 0 else edge(xs[k - 1], xs[k])
        hi = 1.0 if j == len(xs) - 1 else edge(xs[j + 1], xs[j])
        out.append((lo, hi))
        k = j + 1
    return out


# The temperatures the pairs are measured at before the bands between them
# are refined: 2 K to 540 K, 1 K to 600 K, 0.5 K to 640 K, 0.1 K to 647.09 K.
PAIR_T_GRID = ([273.16] + [274 + 2 * k for k in range(133)] + list(range(540, 600)) +
               [600 + 0.5 * k for k in range(80)] + [round(640 + 0.1 * k, 1) for k in range(71)] + [647.05, 647.09])


class PairBands:
    """The qualities refused to a pair, as bands: each a list of rows (T, lo,
    hi), a quality x at T refused where lo <= x <= hi on the lines between a
    band's rows. The wet rows' refusals count as refused here (a band may
    cover them or not). Rows are placed where a line between them stays
    within 5e-4 in x (5 % of a band's width where narrower) of the measured
    edges, then moved inward by the most a line leaves the measured band, so
    that no state the pair holds is refused."""

    def __init__(self, pair, log=None):
        self.pair = pair
        self.cache = {}
        self.log = log

    def measured(self, T):
        T = round(T, 9)
        if T not in self.cache:
            self.cache[T] = pair_refused(self.pair, T)
        return self.cache[T]

    @staticmethod
    def _overlap(ivs, lo, hi, margin=0.0):
        for iv in ivs:
            if iv[0] <= hi + margin and iv[1] >= lo - margin:
                return iv
        return None

    def _bisect_end(self, T_in, T_out, lo, hi):
        """The temperature (to 0.005 K) between T_in, where the band has
        (lo, hi), and T_out, where it has none, up to which it lasts: (T, iv)."""
        best = (T_in, (lo, hi))
        while abs(T_out - best[0]) > 0.005:
            mid = (best[0] + T_out) / 2
            iv = self._overlap(self.measured(mid), best[1][0], best[1][1], 0.005)
            if iv is not None:
                best = (mid, iv)
            else:
                T_out = mid
        return best

    def chain(self):
        bands, open_ = [], []
        prev = None
        for T in PAIR_T_GRID:
            ivs = self.measured(T)
            taken = [False] * len(ivs)
            still = []
            for band in open_:
                _, lo, hi = band[-1]
                hit = [k for k, iv in enumerate(ivs) if iv[0] <= hi and iv[1] >= lo]
                if not hit:
                    Tend, iv = self._bisect_end(band[-1][0], T, lo, hi)
                    if Tend > band[-1][0]:
                        band.append((Tend, iv[0], iv[1]))
                    bands.append(band)
                    continue
                k = hit[0]
                band.append((T, ivs[k][0], ivs[k][1]))
                if taken[k]:
                    bands.append(band)  # merged into another band here
                    continue
                taken[k] = True
                still.append(band)
                for extra in hit[1:]:  # split: the others leave from the same row
                    if not taken[extra]:
                        taken[extra] = True
                        still.append([(prev, lo, hi), (T, ivs[extra][0], ivs[extra][1])])
            for k, iv in enumerate(ivs):
                if not taken[k]:
                    band = [(T, iv[0], iv[1])]
                    if prev is not None:
                        Tstart, ivs0 = self._bisect_end(T, prev, iv[0], iv[1])
                        if Tstart < T:
                            band.insert(0, (Tstart, ivs0[0], ivs0[1]))
                    still.append(band)
            open_ = still
            prev = T
        return bands + open_

    def _edges_at(self, T, lo, hi):
        iv = self._overlap(self.measured(T), lo, hi, 0.0)
        return iv

    @staticmethod
    def _tol(width):
        return max(min(5e-4, 0.05 * width), 1e-13)

    def refine(self, band):
        """Rows inserted where the line between two rows leaves the measured edges."""
        out = [band[0]]
        for a, b in zip(band, band[1:]):
            stack = [(a, b)]
            seg = []
            while stack:
                p, q = stack.pop()
                if q[0] - p[0] <= 0.01:
                    seg.append(q)
                    continue
                Tm = (p[0] + q[0]) / 2
                lo, hi = (p[1] + q[1]) / 2, (p[2] + q[2]) / 2
                iv = self._edges_at(Tm, lo, hi)
                if iv is None or abs(iv[0] - lo) > self._tol(hi - lo) or abs(iv[1] - hi) > self._tol(hi - lo):
                    if iv is None:
                        iv = (lo, lo)
                    m = (Tm, iv[0], iv[1])
                    stack.append((m, q))
                    stack.append((p, m))
                else:
                    seg.append(q)
            seg.sort()
            out.extend(seg)
        return out

    def _chord_ok(self, band, i, j):
        a, c = band[i], band[j]
        for r in band[i + 1:j]:
            t = (r[0] - a[0]) / (c[0] - a[0])
            lo, hi = a[1] + (c[1] - a[1]) * t, a[2] + (c[2] - a[2]) * t
            tol = self._tol(r[2] - r[1])
            if abs(lo - r[1]) > tol or abs(hi - r[2]) > tol:
                return False
        return True

    def thin(self, band):
        """Rows left out where the line between the rows kept beside them
        stays within the tolerance at every row left out."""
        kept, i = [band[0]], 0
        while i < len(band) - 1:
            j = i + 1
            while j + 1 < len(band) and self._chord_ok(band, i, j + 1):
                j += 1
            kept.append(band[j])
            i = j
        return kept

    def inward(self, band, probes=9):
        """Each row's edges moved inward by the most the lines beside it
        refuse beyond the measured band (probed between rows)."""
        excess = []
        for a, b in zip(band, band[1:]):
            worst_lo = worst_hi = 0.0
            for j in range(1, probes + 1):
                t = j / (probes + 1)
                T = a[0] + (b[0] - a[0]) * t
                lo, hi = a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t
                iv = self._edges_at(T, lo, hi)
                if iv is None:
                    worst_lo = worst_hi = max(worst_lo, worst_hi, (hi - lo) / 2 + 1e-12)
                    continue
                worst_lo = max(worst_lo, iv[0] - lo)
                worst_hi = max(worst_hi, hi - iv[1])
            excess.append((worst_lo, worst_hi))
        out = []
        for k, (T, lo, hi) in enumerate(band):
            el = max(excess[k - 1][0] if k > 0 else 0, excess[k][0] if k < len(excess) else 0)
            eh = max(excess[k - 1][1] if k > 0 else 0, excess[k][1] if k < len(excess) else 0)
            lo, hi = (lo + el if lo > 0 else lo), (hi - eh if hi < 1 else hi)
            out.append((T, min(max(lo, 0.0), 1.0), min(max(hi, 0.0), 1.0)))
        return out

    def bands(self):
        result = []
        for band in self.chain():
            band = sorted(band)
            band = self.thin(self.refine(band))
            band = self.inward(band)
            result.append(band)
        return result


def _inward_text(x, up):
    """x to six significant digits, rounded inward into the band (up for its
    lowest quality, down for its highest); 0 and 1 as they are."""
    if x <= 0 or x >= 1:
        return f"{x:g}"
    e = math.floor(math.log10(x)) - 5
    q = x / 10 ** e
    q = math.ceil(q - 1e-9) if up else math.floor(q + 1e-9)
    return f"{q * 10 ** e:.6g}"


def pair_rows(pairs=PAIRS):
    """The rows of every pair's bands (data/water_range.tsv, or the family's
    PAIR_FAMILY names)."""
    lines = []
    for pair in pairs:
        pb = PairBands(pair)
        # A band met at one temperature only (within the 0.005 K its ends
        # are bisected to) is left out.
        for n, band in enumerate([b for b in pb.bands() if len(b) >= 2 and b[-1][0] > b[0][0]], 1):
            for name, col in (("xlo", 1), ("xhi", 2)):
                for row in band:
                    lines.append(f"{pair}_{n}_{name}\t{row[0]:.10g}\t{_inward_text(row[col], col == 1)}")
        print(f"# {pair}: measured at {len(pb.cache)} temperatures", file=sys.stderr, flush=True)
    return lines


# --- The band between the two vapour-pressure curves -----------------------
#
# Water's vapour-pressure curve lies up to 0.41 % from IAPWS-95's (below it
# from 276 K to 542 K, above it from there to 647 K). Between the two, at a temperature,
# Water gives the other phase than IAPWS-95: its vapour where IAPWS-95's
# water is liquid (Water's saturation pressure the higher), or its liquid
# where IAPWS-95's is vapour (the lower). The band is kept as IAPWS-95's
# saturation pressure relative to Water's, r = P_IAPWS / P_Water - 1, by
# temperature; between rows the line of r, each row moved toward 0 by the
# most the lines beside it exceed the measured r (so that the band read from
# the rows never refuses a state of the right phase).

BAND_T = [273.16, 275] + list(range(280, 600, 5)) + list(range(600, 647)) + [646.5, 647, 647.09]


def band_ratio(TK):
    return saturation(TK)[0] / (psat_water(F_of(TK)) * KPA_PER_PSIA) - 1


def band_rows():
    values = [band_ratio(T) for T in BAND_T]
    excess = []
    for k in range(len(BAND_T) - 1):
        worst = 0.0
        for j in range(1, 10):
            t = j / 10
            T = BAND_T[k] + (BAND_T[k + 1] - BAND_T[k]) * t
            line = values[k] + (values[k + 1] - values[k]) * t
            true = band_ratio(T)
            worst = max(worst, abs(line) if line * true < 0 else abs(line) - abs(true))
        excess.append(worst)
    rows = []
    for k, (T, r) in enumerate(zip(BAND_T, values)):
        e = max(excess[k - 1] if k > 0 else 0, excess[k] if k < len(excess) else 0)
        mag = max(abs(r) - e, 0.0)
        # six significant digits, toward 0
        if mag > 0:
            ex = math.floor(math.log10(mag)) - 5
            mag = math.floor(mag / 10 ** ex + 1e-9) * 10 ** ex
        rows.append((T, math.copysign(mag, r) if mag > 0 else 0.0, max(excess[k - 1] if k > 0 else 0,
                                                                    excess[k] if k < len(excess) else 0)))
    return rows


# --- cp ---------------------------------------------------------------------
#
# Water's cp is its correlations' slope at constant pressure: of the liquid's
# h = u'(T) + P v'(T) (u' and v' the saturated liquid's), of the superheated
# steam equation's h for the vapour; SpecHeat takes a saturated liquid's at
# 1.0001 and a saturated vapour's at 0.999 of its saturation pressure, and a
# vapour's at 0.999 of its own pressure. Judged as v and h are: within 25 %
# of IAPWS-95's cp of the same state (of a saturated phase, IAPWS-95's
# saturated phase at T).

CP_SHARE = 0.25


def water_liquid_cp(TK, PkPa):
    """d/dT of Water's liquid h at P (kJ/kg-K), a central difference over 2e-4 K."""
    def h(T):
        TF = F_of(T)
        return (hf_water(TF) + 0.18509 * (PkPa / KPA_PER_PSIA - psat_water(TF)) * vf_water(TF)) * KJKG_PER_BTULB
    return (h(TK + 1e-4) - h(TK - 1e-4)) / 2e-4


def water_sat_pressure(TK):
    return psat_water(F_of(TK)) * KPA_PER_PSIA


def cp_saturated_errors(TK):
    """(liquid, vapour): Water's cp of the saturated phases as SpecHeat takes
    them, relative to IAPWS-95's cp' and cp'' at TK, less 1."""
    Ps = water_sat_pressure(TK)
    _, rl, rv = saturation(TK)
    return (water_liquid_cp(TK, 1.0001 * Ps) / state(TK, rl)["cp"] - 1,
            water_cp_vapour(TK, 0.999 * Ps) / state(TK, rv)["cp"] - 1)


def cp_saturated_edge(liquid, lo, hi):
    """The highest temperature (K, bisected to 1e-6) between lo, where the
    saturated phase's cp holds, and hi, where it does not."""
    k = 0 if liquid else 1
    while hi - lo > 1e-6:
        mid = (lo + hi) / 2
        lo, hi = (mid, hi) if abs(cp_saturated_errors(mid)[k]) <= CP_SHARE else (lo, mid)
    return lo


def cp_liquid_error(TK, PkPa):
    """Water's liquid's cp as SpecHeat takes it (at 1.0001 P) against
    IAPWS-95's liquid at (T, P), less 1."""
    if TK >= TC:
        ref = state(TK, density_above(TK, PkPa))
    else:
        # The liquid's branch from the saturated liquid's density up, where
        # its pressure rises (bisected: Newton's method strays next to Tc).
        lo, hi = saturation(TK)[1], 1300.0
        for _ in range(200):
            mid = (lo + hi) / 2
            lo, hi = (mid, hi) if pressure(TK, mid) < PkPa else (lo, mid)
            if hi - lo < 1e-12 * hi:
                break
        ref = state(TK, (lo + hi) / 2)
    return water_liquid_cp(TK, 1.0001 * PkPa) / ref["cp"] - 1


def cp_vapour_error(TK, PkPa):
    """Water's vapour's cp as SpecHeat takes it (at 0.999 P) against IAPWS-95's
    vapour (above its Tc, its fluid) at (T, P), less 1."""
    ref = state(TK, density_above(TK, PkPa)) if TK > TC else reference_vapour(TK, PkPa)
    return water_cp_vapour(TK, 0.999 * PkPa) / ref["cp"] - 1


def _edge_in_pressure(err, T, ok_P, bad_P):
    """The pressure (to 1 kPa, toward ok_P) between ok_P, where cp holds, and bad_P."""
    while abs(bad_P - ok_P) > 1:
        mid = (ok_P + bad_P) / 2
        ok_P, bad_P = (mid, bad_P) if abs(err(T, mid)) <= CP_SHARE else (ok_P, mid)
    return ok_P


def _phase_start(holds_at, lo, hi):
    """The temperature (K, bisected to 1e-4) between lo, where holds_at(T) is
    true, and hi, where it is false."""
    while hi - lo > 1e-4:
        mid = (lo + hi) / 2
        lo, hi = (mid, hi) if holds_at(mid) else (lo, mid)
    return lo


def _liquid_bottom(T):
    """The lowest pressure of Water's liquid at T that answers: its saturation
    pressure, or IAPWS-95's where that is higher (between them the band)."""
    Ps = water_sat_pressure(T)
    return max(Ps, saturation(T)[0]) if T < 647.09 else Ps


def vapour_top(T):
    """The highest pressure (kPa) of Water's vapour at T that answers: below
    IAPWS-95's saturation pressure where that lies below Water's, and below
    the vapour limit next to Tc (data/water_range.tsv)."""
    Ps = water_sat_pressure(T)
    if T < 647.09:
        Ps = min(Ps, saturation(T)[0])
    lim = _line_between(_rows_of("Pvap_kPa") + _rows_of("Pmax_kPa")[:1], T)
    return min(Ps, lim) if lim is not None else Ps


def cp_liquid_limit(T):
    """The lowest pressure (kPa, to 1 kPa) from which the liquid's cp holds at
    T: its bottom where it holds there."""
    lo = _liquid_bottom(T) * (1 + 1e-6)
    if abs(cp_liquid_error(T, lo)) <= CP_SHARE:
        return lo
    hi = lo
    while abs(cp_liquid_error(T, hi)) > CP_SHARE:
        hi *= 1.01
    return _edge_in_pressure(cp_liquid_error, T, hi, lo)


def cp_vapour_limit(T):
    """The highest pressure (kPa, to 1 kPa) up to which the vapour's cp holds
    at T: its top where it holds there."""
    top = vapour_top(T) * (1 - 1e-6)
    if abs(cp_vapour_error(T, top)) <= CP_SHARE:
        return top
    lo = top
    while abs(cp_vapour_error(T, lo)) > CP_SHARE:
        lo *= 0.99
    return _edge_in_pressure(cp_vapour_error, T, lo, top)


def _limit_rows(Ts, limit, refuse_below):
    """Rows (T, P) of a pressure limit, each moved outward (down for a lowest
    pressure, up for a highest) by the most the line beside it refuses beyond
    the limit measured at 9 points between rows, and rounded outward to 1 kPa."""
    values = [limit(T) for T in Ts]
    excess = []
    for k in range(len(Ts) - 1):
        worst = 0.0
        for j in range(1, 10):
            T = Ts[k] + (Ts[k + 1] - Ts[k]) * j / 10
            line = values[k] + (values[k + 1] - values[k]) * j / 10
            worst = max(worst, (line - limit(T)) if refuse_below else (limit(T) - line))
        excess.append(worst)
    rows = []
    for k, (T, P) in enumerate(zip(Ts, values)):
        e = max(excess[k - 1] if k > 0 else 0, excess[k] if k < len(excess) else 0)
        rows.append((T, math.floor(P - e) if refuse_below else math.ceil(P + e)))
    return rows, max(excess)


def cp_rows():
    """The rows of Water's cp (data/water_range.tsv): the saturated liquid's
    highest temperature, the liquid's lowest pressure by T from where it
    fails at its bottom, the vapour's highest pressure by T where it fails
    below its top."""
    sat_liquid = cp_saturated_edge(True, 615, 625)
    sat_vapour = cp_saturated_edge(False, 590, 610)
    liquid_holds = lambda T: abs(cp_liquid_error(T, _liquid_bottom(T) * (1 + 1e-6))) <= CP_SHARE
    T0 = _phase_start(liquid_holds, 615, 625)
    liquid_T = [round(T0, 4)] + [621.5 + 0.5 * k for k in range(31)] + [637.04, 637.5] + \
        [638 + 0.5 * k for k in range(18)] + [647.09, 647.2833]
    liquid, liquid_excess = _limit_rows(liquid_T, cp_liquid_limit, True)
    vapour_holds = lambda T: abs(cp_vapour_error(T, vapour_top(T) * (1 - 1e-6))) <= CP_SHARE
    V0 = _phase_start(vapour_holds, 600, 602)
    V1 = _phase_start(lambda T: not vapour_holds(T), 641, 643)
    vapour_T = [round(V0, 4)] + list(range(602, 642)) + [round(V1 + 1e-4, 4)]
    vapour, vapour_excess = _limit_rows(vapour_T, cp_vapour_limit, False)
    return sat_liquid, sat_vapour, liquid, vapour, liquid_excess, vapour_excess

# --- The liquid found from h and s -----------------------------------------
#
# Water's liquid has its saturated liquid's entropy at every pressure (T
# comes from s alone) and h moved by P v. Next to its saturation line IAPWS-95
# gives the same h and s a wet state kelvins below that liquid (from 613.3 K,
# and from 292.1 K to 309.1 K, where Water's saturated liquid's (h, s) lies
# beside IAPWS-95's wet states of low quality). The rows: the lowest pressure
# of the liquid found from (h, s), relative to Water's saturation pressure,
# less 1, from which it lies within 2 K of IAPWS-95's state of the same
# values (reference_state, bisected to 1e-12 of the pressure); 0 where the
# liquid holds at its saturation pressure.

HS_LIQUID_T = [291, 292, 292.1, 292.2, 292.3, 292.4, 292.5, 293, 293.5, 294, 295, 296, 297, 298, 299, 300, 301,
               302, 303, 304, 305, 306, 307, 308, 308.5, 309, 309.5, 310, 613.2, 613.25, 613.3, 613.35, 614, 615,
               616, 617.5, 618, 619, 620, 621, 622.5, 623, 624, 625, 626, 626.25, 627.5, 628, 629, 630, 631, 632,
               632.5, 633, 634, 635, 636, 637, 637.04, 638, 639, 640, 641, 642, 643, 644, 645, 646, 647, 647.2833]


def water_liquid_state(TK, rel):
    """Water's liquid at TK and (1 + rel) times its saturation pressure, as
    the program gives it (h and s from its own saturated liquid)."""
    st = dict(water_program_state(TK, 0))
    P = st["P"] * (1 + rel)
    st["h"] += st["v"] * (P - st["P"])
    st["P"], st["x"], st["u"] = P, -100, st["h"] - P * st["v"]
    return st


def hs_liquid_error(TK, rel):
    """T - T_ref of the liquid found from (h, s), None where IAPWS-95 has no state of them."""
    ref = reference_state("hs", water_liquid_state(TK, rel))
    return None if ref is None else TK - ref["T"]


def hs_liquid_lowest(TK):
    """The lowest rel from which the liquid at TK found from (h, s) holds; 0 where it holds at saturation."""
    d0 = hs_liquid_error(TK, 0.0)
    if d0 is not None and abs(d0) <= PAIR_T:
        return 0.0
    top = 35000 / water_liquid_state(TK, 0)["P"] - 1
    ok, rel = None, 0.0
    while rel < top:
        d = hs_liquid_error(TK, rel)
        if d is not None and d <= PAIR_T:
            ok = rel
            break
        rel += 0.01 if TK > 400 else 0.5
    if ok is None:
        return None
    bad = max(0.0, ok - (0.01 if TK > 400 else 0.5))
    for _ in range(60):
        if ok - bad <= 1e-12 * max(1.0, ok):
            break
        mid = (bad + ok) / 2
        d = hs_liquid_error(TK, mid)
        if d is None or d > PAIR_T:
            bad = mid
        else:
            ok = mid
    return ok


def hs_liquid_rows():
    return [f"PliqHSLow_rel\t{T:g}\t{hs_liquid_lowest(T):.6g}" for T in HS_LIQUID_T]


def main():
    what = sys.argv[1] if len(sys.argv) > 1 else "values"
    if what == "check":
        print("IAPWS-95 Table 8 (saturation): T, P kPa, rho' rho''")
        for T in (275, 450, 625):
            print(" ", T, *("%.9g" % x for x in saturation(T)))
        print("IAPWS 2008 Table 4: T, rho -> mu uPa s")
        for T, rho in ((298.15, 998), (298.15, 1200), (373.15, 1000), (433.15, 1), (433.15, 1000), (873.15, 1),
                       (873.15, 100), (873.15, 600), (1173.15, 1), (1173.15, 100), (1173.15, 400)):
            print(f"  {T} {rho}: {viscosity(T, rho) * 1e6:.6f}")
        print("IAPWS 2008 Table 5 (647.35 K, with mu2): rho -> mu uPa s")
        for rho in (122, 222, 272, 322, 372, 422):
            print(f"  {rho}: {viscosity(647.35, rho) * 1e6:.6f}")
        print("IAPWS 2011 Tables 4 and 5: T, rho -> lambda mW/m-K")
        for T, rho in ((298.15, 0), (298.15, 998), (298.15, 1200), (873.15, 0), (647.35, 1), (647.35, 122),
                       (647.35, 222), (647.35, 272), (647.35, 322), (647.35, 372), (647.35, 422), (647.35, 750)):
            print(f"  {T} {rho}: {conductivity(T, max(rho, 1e-9)) * 1e3:.6f}")
    elif what == "hs-liquid":
        print("\n".join(hs_liquid_rows()))
    elif what == "range":
        print("T K, Water's Psat kPa, IAPWS-95 Psat kPa, highest vapour pressure kPa (10 % in v, 25 kJ/kg in h)")
        for T in [595 + k for k in range(0, 52)] + [647.2833]:
            Ps = psat_water(F_of(T)) * KPA_PER_PSIA
            lim = vapour_limit(T)
            ok, dv, dh = holds(T, 0.999 * min(Ps, PC))
            print(f"  {T}: {Ps:.1f} {saturation(min(T, 647.09))[0]:.1f} "
                  f"{'to Psat' if lim is None else f'{lim:.0f}'}  (at 0.999 Psat: v {100 * dv:+.2f} %, h {dh:+.2f})")
    elif what == "saturation":
        print("T K: IAPWS-95 saturated liquid and vapour: P kPa, h' h'', cp' cp'', cp/cv' cp/cv'', mu' mu'' uPa s, "
              "k' k'' W/m-K; Water's: P, h' h''")
        T = 273.16
        while T < 0.999 * TC:
            P, rl, rv = saturation(T)
            L_, V_ = state(T, rl), state(T, rv)
            TF = F_of(T)
            print(f"  {T:.2f}: {P:.6g} {L_['h']:.6g} {V_['h']:.6g}  {L_['cp']:.5g} {V_['cp']:.5g}  "
                  f"{L_['cp'] / L_['cv']:.5g} {V_['cp'] / V_['cv']:.5g}  {viscosity(T, rl) * 1e6:.5g} "
                  f"{viscosity(T, rv) * 1e6:.5g}  {conductivity(T, rl):.5g} {conductivity(T, rv):.5g} | "
                  f"{psat_water(TF) * KPA_PER_PSIA:.6g} {hf_water(TF) * 2.326 - H0_WATER:.6g} "
                  f"{hg_water(TF) * 2.326 - H0_WATER:.6g}")
            T = round(T + (1 if T < 640 else 0.5), 2)
    elif what == "wet":
        print("Water's saturated phases against IAPWS-95's at T: h' h'' (kJ/kg and % of the latent heat L), "
              "v' v'' (%)")
        for T in (575, 578.07, 580, 584.15, 597.83, 600, 600.68, 601, 610, 620, 630, 637, 637.14, 640, 645, 647):
            dhf, dvf = wet_errors(T, 0)
            dhg, dvg = wet_errors(T, 1)
            L = latent_heat(T)
            print(f"  {T}: L {L:.1f}  h' {dhf:+.2f} ({100 * dhf / L:+.2f} %)  h'' {dhg:+.2f} ({100 * dhg / L:+.2f} %)  "
                  f"v' {100 * dvf:+.2f} %  v'' {100 * dvg:+.2f} %")
        print(f"The saturated vapour holds to {vapour_edge():.4f} K, the saturated liquid to {liquid_edge():.4f} K")
        rows = wet_rows()
        print("The rows (data/water_range.tsv): T, lowest and highest quality that hold (inward to 1e-4)")
        for T, low, high in rows:
            print(f"WetXmin\t{T:g}\t{low:g}")
        for T, low, high in rows:
            print(f"WetXmax\t{T:g}\t{high:g}")
        # The check: between rows, by the line, both edges hold at 50 points
        # each (at a temperature the band is one interval), and just beyond
        # each row's edge the state fails where the band had room.
        worst = 0
        for k in range(len(rows) - 1):
            (T0, l0, h0), (T1, l1, h1) = rows[k], rows[k + 1]
            for j in range(51):
                T = T0 + (T1 - T0) * j / 50
                lo, hi = l0 + (l1 - l0) * j / 50, h0 + (h1 - h0) * j / 50
                if lo > hi:
                    continue
                for x in (lo, hi):
                    if not wet_holds(T, x):
                        print(f"  FAILS between rows: T {T} x {x}", wet_errors(T, x))
                band = wet_band(T)
                worst = max(worst, lo - band[0], band[1] - hi)
        print(f"  every state between the rows' lines holds; the most refused inside the band: {worst:.2e} in x")
        print("The temperatures (K) at which a quality holds, as the rows' lines give them (below the first row "
              "every quality holds):")
        for x in (0, 0.001, 0.05, 0.1, 0.15, 0.2, 0.25, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 0.95, 0.999, 1):
            held = quality_temperatures(rows, x)
            print(f"  x = {x:g}: " + " or ".join(f"{a:.2f} < T < {b:.2f}" for a, b in held))
    elif what == "band":
        print("IAPWS-95's saturation pressure relative to Water's (rows PsatIAPWS_rel): between the two curves")
        print("Water gives the other phase. Each row moved toward 0 by the most the lines beside it exceed the")
        print("measured ratio at 9 points between rows.")
        rows = band_rows()
        print(f"  the largest such excess: {max(r[2] for r in rows):.2e}")
        for T, r, _ in rows:
            print(f"PsatIAPWS_rel\t{T:g}\t{r:.6g}")
    elif what == "cp":
        sl, sv, liquid, vapour, le, ve = cp_rows()
        print(f"The saturated liquid's cp (at 1.0001 Psat) holds to {sl:.4f} K, the saturated vapour's (at 0.999 "
              f"Psat) to {sv:.4f} K (within 25 % of IAPWS-95's cp' and cp'')")
        for T in (600, 610, 620, 621, 625, 630, 635):
            l, v = cp_saturated_errors(T)
            print(f"  {T}: cp' {100 * l:+.1f} %, cp'' {100 * v:+.1f} %")
        print(f"CpSatLiqTmax_K\t-\t{math.floor(sl * 100) / 100:g}")
        print(f"  (the lines between the rows lie within {le:.1f} and {ve:.1f} kPa of the measured limits)")
        for T, P in liquid:
            print(f"CpLiqPmin_kPa\t{T:g}\t{P}")
        for T, P in vapour:
            print(f"CpVapPmax_kPa\t{T:g}\t{P}")
    elif what == "pairs":
        names = sys.argv[2:] or PAIRS
        for line in pair_rows(tuple(names)):
            print(line)
    elif what == "liquid":
        print("IAPWS-95's saturated liquid: T K, P kPa -> cp cv kJ/kg-K, cp/cv, beta 1/K, mu Pa-s, lambda W/m-K, "
              "Prandtl; Water's h' v' against it")
        for T in (578, 580, 585, 590, 595, 600, 605, 610, 615, 620, 625, 630, 635, 637):
            P, rl, _ = saturation(T)
            L_ = state(T, rl)
            beta = L_["dPdT"] / (rl * L_["dPdrho"])
            mu, lam = viscosity(T, rl), conductivity(T, rl)
            dh, dv = wet_errors(T, 0)
            print(f"  {T}: {P:.6g}  {L_['cp']:.5g} {L_['cv']:.5g} {L_['cp'] / L_['cv']:.5g} {beta:.5g} {mu:.5g} "
                  f"{lam:.5g} {mu * L_['cp'] * 1e3 / lam:.5g}  (h' {dh:+.2f}, v' {100 * dv:+.2f} %)")
    elif what == "pair-values":
        pair_values()
    else:
        values()


def values():
    print("IAPWS-95 single-phase states (the gas branch): T K, P kPa -> v m3/kg, h kJ/kg, cp/cv; Water's v, h")
    for T, P in ((680, 22085.29), (700, 34000), (1400, 34000), (1932, 100), (614.9, 14400)):
        st = state(T, density_above(T, P)) if T > TC else reference_vapour(T, P)
        v, h = water_vapour(T, P)
        print(f"  {T} {P}: v {st['v']:.8g} h {st['h']:.8g} k {st['cp'] / st['cv']:.8g} | Water v {v:.8g} h {h:.8g}")
    for T in (606, 614.9):
        P = 0.999 * psat_water(F_of(T)) * KPA_PER_PSIA
        st = reference_vapour(T, P)
        print(f"  {T} K at 0.999 of Water's saturation pressure ({P:.6g}): h {st['h']:.8g}, Water "
              f"{water_vapour(T, P)[1]:.8g}")
    print("IAPWS-95 vapour 0.1 % below the sublimation pressure (Hyland-Wexler): T -> cp/cv")
    for T in (273.0, 273.05, 273.1, 273.14):
        st = reference_vapour(T, 0.999 * sublimation_pressure(T))
        print(f"  {T}: {st['cp'] / st['cv']:.6g}")
    print(f"Hyland-Wexler sublimation pressure at 100 K: {sublimation_pressure(100):.7g} kPa")
    print("IAPWS-95 saturated liquid and vapour: T -> cp' cp'' (cp/cv)' (cp/cv)'' mu' mu'' lambda' lambda''")
    for T in (300, 400, 500, 600):
        P, rl, rv = saturation(T)
        L_, V_ = state(T, rl), state(T, rv)
        print(f"  {T}: {L_['cp']:.5g} {V_['cp']:.5g} {L_['cp'] / L_['cv']:.5g} {V_['cp'] / V_['cv']:.5g} "
              f"{viscosity(T, rl):.5g} {viscosity(T, rv):.5g} {conductivity(T, rl):.5g} {conductivity(T, rv):.5g}")


def pair_values():
    """The reference values of the tests of Water's pairs, band and cp."""
    print("IAPWS-95 wet states (h, s from the triple-point liquid): T, x -> P kPa, h, s, v, u")
    for T, x in ((300, 0.1), (300, 0.05), (480, 0.5), (580, 1.0), (600, 0.5), (646, 0.1)):
        P, rl, rv = saturation(T)
        L_, V_ = state(T, rl), state(T, rv)
        print(f"  {T} {x}: P {P:.8g}", " ".join(f"{k} {L_[k] + x * (V_[k] - L_[k]):.8g}" for k in "hsvu"))
    print("Water's wet states as the program finds them, against IAPWS-95's state of the same pair:")
    for pair, T, x in (("hs", 300, 0.1), ("hs", 300, 0.01), ("hs", 480, 0.5), ("hs", 580, 1.0), ("hs", 600, 0.5),
                       ("Pv", 646.2, 0.22), ("Pv", 300, 0.0), ("hx", 600, 0.5), ("hx", 480, 1.0)):
        e = pair_errors(pair, T, x)
        print(f"  {pair} {T} {x}: dT {e[0]:+.3f} K, dx {e[1] if e[1] is None else round(e[1], 4)}, "
              f"dh {100 * e[2]:+.2f} % of L ({e[3]})" if e else f"  {pair} {T} {x}: no state")
    print("The band: Water's and IAPWS-95's saturation pressures, kPa; IAPWS-95's v beside the band")
    for T in (300, 590):
        Ps, Pr = water_sat_pressure(T), saturation(T)[0]
        print(f"  {T}: {Ps:.8g} {Pr:.8g}")
    print(f"  v(590 K, 10820 kPa) {reference_vapour(590, 10820)['v']:.8g}, Water's {water_vapour(590, 10820)[0]:.8g}")
    for T, P in ((300, 3.5375), (300, 3.533)):
        print(f"  v({T} K, {P} kPa) liquid {state(T, density(T, P, saturation(T)[1]))['v']:.8g}")
    print("cp, kJ/kg-K: IAPWS-95's against Water's as SpecHeat takes it")
    print(f"  620 K saturated liquid: {state(620, saturation(620)[1])['cp']:.6g}, Water "
          f"{water_liquid_cp(620, 1.0001 * water_sat_pressure(620)):.6g}")
    print(f"  630 K saturated liquid: {state(630, saturation(630)[1])['cp']:.6g}, Water "
          f"{water_liquid_cp(630, 1.0001 * water_sat_pressure(630)):.6g}")
    for T, P in ((630, 20000), (630, 19000)):
        print(f"  {T} K, {P} kPa liquid: Water's less IAPWS-95's {100 * cp_liquid_error(T, P):+.2f} %, IAPWS-95 "
              f"{water_liquid_cp(T, 1.0001 * P) / (1 + cp_liquid_error(T, P)):.6g}")
    for T, P in ((620, 14500), (620, 15100)):
        print(f"  {T} K, {P} kPa vapour: Water's less IAPWS-95's {100 * cp_vapour_error(T, P):+.2f} %, IAPWS-95 "
              f"{water_cp_vapour(T, 0.999 * P) / (1 + cp_vapour_error(T, P)):.6g}")


def sublimation_pressure(T):
    """kPa, the Hyland-Wexler equation over ice."""
    return math.exp(-5674.5359 / T - 0.51523057 - 0.009677843 * T + 6.2215701e-7 * T ** 2 + 2.0747825e-9 * T ** 3
                    - 9.484024e-13 * T ** 4 + 4.1635019 * math.log(T))


def density_above(T, P):
    """IAPWS-95's density above Tc, its one root, by bisection."""
    lo, hi = 1e-9, 1300.0
    for _ in range(200):
        mid = (lo + hi) / 2
        lo, hi = (mid, hi) if pressure(T, mid) < P else (lo, mid)
        if hi - lo < 1e-12 * hi:
            break
    return (lo + hi) / 2


if __name__ == "__main__":
    main()
