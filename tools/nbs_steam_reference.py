#!/usr/bin/env python3
"""Reference values of the NBS/NRC formulation of water (Steam, Steam_NBS,
R718), evaluated apart from the program for the expected values of
tests/properties/steam_nbs_test.cpp and the properties_steam_nbs_* fixtures.

The formulation: L. Haar, J. S. Gallagher and G. S. Kell, NBS/NRC Steam
Tables (Hemisphere, 1984), the Helmholtz energy A(rho, T) as the sum of a base
function, 40 residual terms and an ideal-gas function, with the reference
constants that put u = s = 0 at the triple-point liquid. Here A is summed as
one function of (rho, T) and every property taken from its derivatives:
first derivatives by the complex step (exact to rounding), second ones by
central differences of those; states are found by Newton's method on the
density, saturation by equal pressure and Gibbs energy of the two phases
(not by the program's correlations, density iteration or finite differences
in the user's unit).

Run by hand (python3 only, no packages):
  tools/nbs_steam_reference.py          prints every value the tests take

Units: T K, rho g/cm3, P MPa (printed kPa), energies J/g = kJ/kg.
"""

import cmath
import math

R = 0.461522
T0 = 647.073
# Base function: alpha, beta, gamma and the covolume b(T), B(T) in T0/T.
ALPHA, BETA, GAMMA = 11.0, 133.0 / 3.0, 3.5
B_COVOLUME = (0.7478629, -0.3540782, 0.0, 0.0, 0.007159876, 0.0, -0.003528426)  # b0, b1 ln, (T0/T)^1.. ^5
B_VIRIAL = (1.1278334, 0.0, -0.5944001, -5.010996, 0.0, 0.63684256)             # B0, -, (T0/T)^1.. ^4
G = (-530.62968529023, 2274.4901424408, 787.79333020687, -69.830527374994, 17863.832875422, -39514.731563338,
     33803.884280753, -13855.050202703, -256374.3661326, 482125.75981415, -341830.1696966, 122231.56417448,
     1179743.3655832, -2173481.0110373, 1082995.216862, -254419.98064049, -3137777.4947767, 5291191.0757704,
     -1380257.7177877, -251099.14369001, 4656182.6115608, -7275277.3275387, 417742.46148294, 1401635.8244614,
     -3155523.1392127, 4792966.6384584, 409126.64781209, -1362636.9388386, 696252.20862664, -1083490.0096447,
     -227228.27401688, 383654.8600066, 6883.3257944332, 21757.245522644, -2662.794482977, -70730.418082074)
K = (1,) * 4 + (2,) * 4 + (3,) * 4 + (4,) * 4 + (5,) * 4 + (6,) * 4 + (7,) * 4 + (9,) * 4 + (3, 3, 1, 5)
L = (2, 3, 5, 7) * 8 + (1, 4, 4, 4)
# The four terms about the critical point and the dense liquid:
# g (rho/rho_i - 1)^l exp(-alpha (rho/rho_i - 1)^k - beta (T/T_i - 1)^2).
GAUSS = ((-0.225, 640.0, 0.319, 20000.0, 34.0, 2, 0), (-1.68, 640.0, 0.319, 20000.0, 40.0, 2, 2),
         (0.055, 641.6, 0.319, 40000.0, 30.0, 2, 0), (-93.0, 270.0, 1.55, 25.0, 1050.0, 4, 0))
IDEAL = (19.730271018, 20.9662681977, -0.483429455355, 6.05743189245, 22.56023885, -9.87532442, -4.3135538513,
         0.458155781, -0.047754901883, 0.0041238460633, -0.00027929052852, 1.4481695261e-05, -5.6473658748e-07,
         1.6200446e-08, -3.303822796e-10, 4.51916067368e-12, -3.70734122708e-14, 1.37546068238e-16)
U_REF, S_REF = -4328.455039, 7.6180802


def helmholtz(rho, T):
    """A in J/g; rho and T may be complex (for the complex step)."""
    t = T0 / T
    b = B_COVOLUME[0] + B_COVOLUME[1] * cmath.log(T / T0) + sum(c * t ** j for j, c in enumerate(B_COVOLUME[2:], 1))
    Bv = B_VIRIAL[0] + sum(c * t ** j for j, c in enumerate(B_VIRIAL[2:], 1))
    y = b * rho / 4
    base = (-cmath.log(1 - y) - (BETA - 1) / (1 - y) + (ALPHA + BETA + 1) / (2 * (1 - y) ** 2) + 4 * y * (Bv / b - GAMMA)
            - (ALPHA - BETA + 3) / 2 + cmath.log(rho * R * T / 0.101325))
    e = 1 - cmath.exp(-rho)
    residual = sum(g / k * t ** (l - 1) * e ** k for g, k, l in zip(G, K, L))
    for g, Ti, ri, beta, alpha, k, l in GAUSS:
        d, tau = rho / ri - 1, T / Ti - 1
        residual += g * d ** l * cmath.exp(-alpha * d ** k - beta * tau * tau)
    tt = T / 100
    ideal = -(IDEAL[0] / tt + IDEAL[1]) * cmath.log(tt) - sum(c * tt ** (i - 6) for i, c in enumerate(IDEAL[2:], 3))
    return R * T * (base + ideal - 1 - U_REF / T + S_REF) + residual


STEP = 1e-20


def d_rho(rho, T):
    return helmholtz(complex(rho, STEP), T).imag / STEP


def d_T(rho, T):
    return helmholtz(rho, complex(T, STEP)).imag / STEP


def pressure(rho, T):
    return rho * rho * d_rho(rho, T)


def dP_drho(rho, T):
    h = 1e-6 * rho
    return (pressure(rho + h, T) - pressure(rho - h, T)) / (2 * h)


def state(rho, T):
    """(P kPa, v m3/kg, u, h, s, cv, cp, w) at (rho, T)."""
    A = helmholtz(rho, T).real
    P = pressure(rho, T)
    s = -d_T(rho, T)
    u = A + T * s
    hT = 1e-4 * T
    cv = -T * (d_T(rho, T + hT) - d_T(rho, T - hT)) / (2 * hT)
    dPdT = (pressure(rho, T + hT) - pressure(rho, T - hT)) / (2 * hT)
    dPdr = dP_drho(rho, T)
    cp = cv + T * dPdT ** 2 / (rho * rho * dPdr)
    return dict(P=1000 * P, v=0.001 / rho, u=u, h=u + P / rho, s=s, cv=cv, cp=cp, rho=rho)


def density(T, P_kPa, rho):
    P = P_kPa / 1000
    for _ in range(100):
        step = (pressure(rho, T) - P) / dP_drho(rho, T)
        rho -= step
        if abs(step) < 1e-14 * rho:
            break
    return rho


def saturation(T, rhoL=None, rhoV=None):
    """(P kPa, rhoL, rhoV): equal pressure and Gibbs energy, by Newton's
    method on both densities."""
    rhoL = rhoL or 1.0
    rhoV = rhoV or 1e-5
    if rhoV == 1e-5:  # a start on the vapour branch: the ideal gas at an estimate of Psat
        th = 1 - T / 647.096
        Pe = 22.064 * math.exp(647.096 / T * (-7.85951783 * th + 1.84408259 * th ** 1.5 - 11.7866497 * th ** 3
                                              + 22.6807411 * th ** 3.5 - 15.9618719 * th ** 4 + 1.80122502 * th ** 7.5))
        rhoV = density(T, 1000 * Pe, Pe / (R * T))
        rhoL = density(T, 1000 * Pe, rhoL)
    for _ in range(100):
        gL = helmholtz(rhoL, T).real + pressure(rhoL, T) / rhoL
        gV = helmholtz(rhoV, T).real + pressure(rhoV, T) / rhoV
        pL, pV = pressure(rhoL, T), pressure(rhoV, T)
        kL, kV = dP_drho(rhoL, T), dP_drho(rhoV, T)
        # d g / d rho = (dP/drho) / rho at constant T
        F1, F2 = pL - pV, gL - gV
        a11, a12, a21, a22 = kL, -kV, kL / rhoL, -kV / rhoV
        det = a11 * a22 - a12 * a21
        dL, dV = (F1 * a22 - F2 * a12) / det, (a11 * F2 - a21 * F1) / det
        rhoL, rhoV = rhoL - dL, rhoV - dV
        if abs(dL) < 1e-13 * rhoL and abs(dV) < 1e-13 * rhoV:
            break
    return 1000 * pressure(rhoL, T), rhoL, rhoV


def at_TP(T, P_kPa, liquid):
    rho = density(T, P_kPa, 1.0 if liquid else P_kPa / 1000 / (R * T))
    return state(rho, T)


def main():
    print("NBS/NRC saturation: T K, P kPa, v' v'' m3/kg, h' h'' kJ/kg, s' s'' kJ/kg-K, cp' cp'' kJ/kg-K, "
          "cp/cv' cp/cv''")
    for T in (277.16, 298.15, 300, 373.124, 400, 450, 473.15, 500, 600, 640):
        P, rl, rv = saturation(T)
        L_, V_ = state(rl, T), state(rv, T)
        print(f"  {T}: P {P:.9g} v' {L_['v']:.9g} v'' {V_['v']:.9g} h' {L_['h']:.9g} h'' {V_['h']:.9g} "
              f"s' {L_['s']:.9g} s'' {V_['s']:.9g} cp' {L_['cp']:.7g} cp'' {V_['cp']:.7g} "
              f"k' {L_['cp'] / L_['cv']:.11g} k'' {V_['cp'] / V_['cv']:.7g}")
    print("Single-phase states: T K, P kPa -> v, h, s, cp, cp/cv")
    for T, P, liquid in ((350, 3e6, True), (660, 25000, False), (700, 30000, False), (300, 3000, True),
                         (500, 100, False), (450, 1000, True), (350, 50, True), (173.15, 1e-6, False),
                         (277.13, 101.325, True), (276, 101.325, True), (278, 101.325, True), (273.2, 101.325, True),
                         (275, 50000, True)):
        st = at_TP(T, P, liquid)
        print(f"  T={T} P={P}: v {st['v']:.10g} h {st['h']:.10g} s {st['s']:.10g} cp {st['cp']:.10g} "
              f"k {st['cp'] / st['cv']:.10g}")
    # The temperature of a volume on an isobar above the two-phase pressures.
    v, P = 0.003881088, 25000
    T = 660.0
    for _ in range(50):
        r = at_TP(T, P, False)['v'] - v
        dv = (at_TP(T + 1e-3, P, False)['v'] - at_TP(T - 1e-3, P, False)['v']) / 2e-3
        T -= r / dv
        if abs(r) < 1e-15:
            break
    print(f"  T of v={v} at P={P}: {T:.10g}")


if __name__ == "__main__":
    main()
