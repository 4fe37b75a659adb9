#!/usr/bin/env python3
"""The results of the example documents (examples/), worked out apart from
the program: the values their {expect ...} comments hold, which
`kav_fixtures examples` (ctest examples) compares with the program's solve.

- rankine_cycle: the states of Steam_IAPWS as tools/helmholtz_reference.py
  evaluates them (IAPWS-95, W. Wagner and A. Pruss, J. Phys. Chem. Ref. Data
  31 (2002) 387-535, with the saturated states of the 1992 saturation
  equations), then the cycle's balances.
- fin_length: the fin with a convecting tip in closed form (Incropera and
  DeWitt, Fundamentals of Heat and Mass Transfer, Table 3.4, case A):
  q = M (sinh mL + (h/mk) cosh mL) / (cosh mL + (h/mk) sinh mL), solved for
  mL through tanh.
- heat_exchanger: the effectiveness of a counterflow exchanger solved for
  NTU in closed form, NTU = ln((1 - eps Cr) / (1 - eps)) / (1 - Cr), and the
  log-mean temperature difference.
- pipe_network: the split of the flow at equal head loss (Darcy-Weisbach,
  Swamee-Jain friction factors), found by bisection on the part of the flow
  in pipe A.

Double precision; every value is printed with 15 significant digits.

Run by hand (python3 only, no packages; the Rankine cycle needs the shared
data folder of tools/helmholtz_reference.py):
  tools/examples_reference.py            every example
  tools/examples_reference.py NAME...    only those
"""

import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))


def rankine_cycle():
    import helmholtz_reference as hr  # noqa: E402  (needs the shared data)

    P_1, P_2, T_3, W_dot_net = 10.0, 8000.0, 500.0, 100000.0
    states = hr.steam_rankine(T_3 + 273.15, P_2, P_1)
    h_1, v_1 = states["h3"], states["v3"]
    h_3, s_3 = states["h1"], states["s1"]
    h_4, x_4 = states["h2"], states["x2"]
    w_pump = v_1 * (P_2 - P_1)
    h_2 = h_1 + w_pump
    w_turbine = h_3 - h_4
    q_in = h_3 - h_2
    q_out = h_4 - h_1
    w_net = w_turbine - w_pump
    m_dot = W_dot_net / w_net
    return dict(h_1=h_1, v_1=v_1, h_3=h_3, s_3=s_3, h_4=h_4, x_4=x_4, w_pump=w_pump, eta_th=w_net / q_in,
                bwr=w_pump / w_turbine, q_out=q_out, m_dot=m_dot, Q_dot_in=m_dot * q_in)


def fin_length():
    k, h, t, w, T_b, T_inf, q_fin = 180.0, 40.0, 0.002, 0.05, 120.0, 25.0, 10.0
    A_c = w * t
    P = 2 * (w + t)
    m = math.sqrt(h * P / (k * A_c))
    q_max = math.sqrt(h * P * k * A_c) * (T_b - T_inf)
    beta = h / (m * k)
    # q/q_max = (tanh mL + beta) / (1 + beta tanh mL)
    r = q_fin / q_max
    mL = math.atanh((r - beta) / (1 - beta * r))
    L = mL / m
    T_tip = T_inf + (T_b - T_inf) / (math.cosh(mL) + beta * math.sinh(mL))
    A_fin = 2 * w * L + 2 * L * t + w * t
    return dict(mL=mL, L=L, m=m, T_tip=T_tip, eta_fin=q_fin / (h * A_fin * (T_b - T_inf)))


def heat_exchanger():
    m_dot_h, c_p_h, T_h_in = 0.5, 4.19, 90.0
    m_dot_c, c_p_c, T_c_in = 0.8, 4.18, 15.0
    T_h_out = 45.0
    C_h, C_c = m_dot_h * c_p_h, m_dot_c * c_p_c
    C_min, C_max = C_h, C_c
    C_r = C_min / C_max
    q = C_h * (T_h_in - T_h_out)
    T_c_out = T_c_in + q / C_c
    eps = q / (C_min * (T_h_in - T_c_in))
    NTU = math.log((1 - eps * C_r) / (1 - eps)) / (1 - C_r)
    d1, d2 = T_h_in - T_c_out, T_h_out - T_c_in
    LMTD = (d1 - d2) / math.log(d1 / d2)
    return dict(NTU=NTU, UA=NTU * C_min, T_c_out=T_c_out, q=q, LMTD=LMTD, UA_check=q / LMTD)


def pipe_network():
    Q_total, L_A, D_A, L_B, D_B = 0.05, 300.0, 0.15, 200.0, 0.10
    epsilon, nu, g = 0.000045, 1.004e-6, 9.81

    def loss(Q, L, D):
        V = Q / (math.pi * D * D / 4)
        Re = V * D / nu
        f = 0.25 / math.log10(epsilon / (3.7 * D) + 5.74 / Re ** 0.9) ** 2
        return f * L / D * V * V / (2 * g), f, Re

    lo, hi = 1e-6, 1 - 1e-6
    for _ in range(200):
        mid = 0.5 * (lo + hi)
        if loss(mid * Q_total, L_A, D_A)[0] > loss((1 - mid) * Q_total, L_B, D_B)[0]:
            hi = mid
        else:
            lo = mid
    x_A = 0.5 * (lo + hi)
    h_L, f_A, _ = loss(x_A * Q_total, L_A, D_A)
    _, f_B, Re_B = loss((1 - x_A) * Q_total, L_B, D_B)
    return dict(x_A=x_A, Q_A=x_A * Q_total, Q_B=(1 - x_A) * Q_total, h_L=h_L, f_A=f_A, f_B=f_B, Re_B=Re_B)


EXAMPLES = dict(rankine_cycle=rankine_cycle, fin_length=fin_length, heat_exchanger=heat_exchanger,
                pipe_network=pipe_network)


def main(names):
    for name in names or EXAMPLES:
        if name not in EXAMPLES:
            sys.exit("examples_reference.py: no example " + name + " (" + ", ".join(EXAMPLES) + ")")
        print(name)
        for key, value in EXAMPLES[name]().items():
            print(f"  {key} = {value:.15g}")


if __name__ == "__main__":
    main(sys.argv[1:])
