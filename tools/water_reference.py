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
  tools/water_reference.py values      the values the tests take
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
