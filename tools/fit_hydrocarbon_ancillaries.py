#!/usr/bin/env python3
"""Fits the ancillary saturation equations of the hydrocarbon Helmholtz types
(propane, isobutane, n-butane) to the phase equilibrium of their own equation
of state.

The equations (theta = (1 - Tt/T)/(1 - Tt/Tc), x = (Tc - T)/(Tc - Tt)):
  ln P   = ln Pt + E1 theta + E2 theta^2 + E3 theta^3 + E4 theta^4 + E5 theta (1 - theta)^eps
  ln rho'' = ln rhoc - ln(rhoc/rhot'') (V2 x^e + V1 (Tc/T) x + V3 x + V4 x^(4/3) + V5 x^(5/3) + V6 x^2)
  rho'   = rhoc + exp(L1 ln x + L2 (1 - 1/x) + L3 (1 - x^(-2/3)) + L4 (1 - x^(-1/3))
                      + L5 (1 - x^(1/3)) + L6 (1 - x^(2/3)) + L7 (1 - x)) (rhot' - rhoc)
The coefficients E1, E5, V1, V6, L1, L7 and the exponents eps and e are held
at the program's values; the others are the linear least-squares fit of the
saturated states computed from the equation of state (equal pressure and Gibbs
energy of the two phases) at temperatures from the triple point to 0.995 Tc;
the vapour pressures below 1 kPa (down to 1e-10 MPa at the triple point)
count a tenth in the pressure fit.

Run once by hand (python3 only, no packages):
  tools/fit_hydrocarbon_ancillaries.py            prints the fitted sections and their deviations
  tools/fit_hydrocarbon_ancillaries.py --write    also writes them into data/helmholtz/<fluid>.tsv
"""

import math
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DATA = os.path.join(ROOT, "data", "helmholtz")

# The types' constants (properties/helmholtz/hydrocarbons.cpp) and the values
# the fit holds: R kJ/kmol-K, M kg/kmol, Tc K, rhoc mol/L.
FLUIDS = {
    "propane": dict(file="propane_younglove_ely_1987.tsv", R=8.31434, M=44.098, Tc=369.85, rhoc=5.0,
                    eps=1.2, e=0.39, E1=15.410153272, E5=11.400962259, V1=0.277609660772, V6=-0.594672655236,
                    L1=-17.0353717858, L7=-7.37636511031),
    "isobutane": dict(file="isobutane_younglove_ely_1987.tsv", R=8.31434, M=58.125, Tc=407.85, rhoc=3.86,
                      eps=1.4, e=0.25, E1=12.64889651, E5=8.832766439, V1=0.343251228673, V6=-0.973482370332,
                      L1=-9.5872058396, L7=-4.92188663343),
    "n_butane": dict(file="n_butane_younglove_ely_1987.tsv", R=8.31434, M=58.125, Tc=425.16, rhoc=3.92,
                     eps=1.03, e=0.32, E1=-7.645674906, E5=25.161929277, V1=0.404162149907, V6=-1.1956546368,
                     L1=-5.00738753322, L7=-3.60862729356),
}


def read_sections(path):
    sections, current = {}, None
    for line in open(path):
        line = line.rstrip("\n")
        if line.startswith("# section:"):
            current = line[len("# section:"):].split()[0]
            sections[current] = [None, []]
            continue
        if line.startswith("#") or not line.strip() or current is None:
            continue
        cells = line.split("\t")
        if sections[current][0] is None:
            sections[current][0] = cells
        else:
            sections[current][1].append(dict(zip(sections[current][0], cells)))
    return sections


class Residual:
    """alphar and its delta derivatives for the shifted and power families."""

    def __init__(self, sections):
        self.shifted = [(float(r["n"]), float(r["t"])) for r in sections["residual_shifted"][1]]
        self.power = [(float(r["n"]), int(r["d"]), float(r["t"]), int(r["l"])) for r in sections["residual_power"][1]]

    def alpha(self, tau, delta):
        E = math.exp(-delta * delta)
        s = sum(n * tau ** t * (E - 1) for n, t in self.shifted)
        for n, d, t, l in self.power:
            s += n * delta ** d * tau ** t * (E if l else 1)
        return s

    def alpha_delta(self, tau, delta):
        E = math.exp(-delta * delta)
        s = sum(n * tau ** t * (-2 * delta * E) for n, t in self.shifted)
        for n, d, t, l in self.power:
            if l:
                s += n * tau ** t * E * (d * delta ** (d - 1) - 2 * delta ** (d + 1))
            else:
                s += n * d * delta ** (d - 1) * tau ** t
        return s


def saturation(res, f, T, guess):
    """(P MPa, rho' mol/L, rho'' mol/L) at T from equal pressure and Gibbs energy, Newton on ln rho."""
    tau = f["Tc"] / T
    RT = f["R"] * T / 1000  # MPa L/mol

    def pg(lnrho):
        rho = math.exp(lnrho)
        delta = rho / f["rhoc"]
        ad = res.alpha_delta(tau, delta)
        p = rho * RT * (1 + delta * ad)
        g = res.alpha(tau, delta) + delta * ad + lnrho  # Gibbs energy / RT up to terms of T alone
        return p, g

    x = [math.log(guess[0]), math.log(guess[1])]
    for _ in range(100):
        pl, gl = pg(x[0])
        pv, gv = pg(x[1])
        F = [(pl - pv) / (abs(pv) + 1e-300), gl - gv]
        J = [[0, 0], [0, 0]]
        for k in range(2):
            h = 1e-7
            y = list(x)
            y[k] += h
            pl2, gl2 = pg(y[0])
            pv2, gv2 = pg(y[1])
            F2 = [(pl2 - pv2) / (abs(pv) + 1e-300), gl2 - gv2]
            J[0][k] = (F2[0] - F[0]) / h
            J[1][k] = (F2[1] - F[1]) / h
        det = J[0][0] * J[1][1] - J[0][1] * J[1][0]
        dx0 = (F[0] * J[1][1] - F[1] * J[0][1]) / det
        dx1 = (J[0][0] * F[1] - J[1][0] * F[0]) / det
        scale = 1.0
        while abs(dx0 * scale) > 0.5 or abs(dx1 * scale) > 0.5:
            scale /= 2
        x[0] -= dx0 * scale
        x[1] -= dx1 * scale
        if abs(dx0) < 1e-14 and abs(dx1) < 1e-14:
            break
    # The vapour's pressure: near the triple point the liquid's is the small
    # difference of large terms, while the vapour's is exact.
    pv, _ = pg(x[1])
    return pv, math.exp(x[0]), math.exp(x[1])


def least_squares(rows, target):
    """Householder QR solution of min |A c - b|."""
    m, n = len(rows), len(rows[0])
    A = [list(r) + [b] for r, b in zip(rows, target)]
    for k in range(n):
        norm = math.sqrt(sum(A[i][k] ** 2 for i in range(k, m)))
        if A[k][k] > 0:
            norm = -norm
        v = [0.0] * m
        v[k] = A[k][k] - norm
        for i in range(k + 1, m):
            v[i] = A[i][k]
        vv = sum(x * x for x in v)
        if vv == 0:
            continue
        for j in range(k, n + 1):
            s = sum(v[i] * A[i][j] for i in range(k, m)) * 2 / vv
            for i in range(k, m):
                A[i][j] -= s * v[i]
    c = [0.0] * n
    for k in range(n - 1, -1, -1):
        c[k] = (A[k][n] - sum(A[k][j] * c[j] for j in range(k + 1, n))) / A[k][k]
    return c


def fit(name, write):
    f = FLUIDS[name]
    path = os.path.join(DATA, f["file"])
    sections = read_sections(path)
    res = Residual(sections)
    hc = {r["name"]: float(r["value"].split()[0]) for r in sections["hydrocarbon"][1]}
    Tt, Pt, rhotl, rhotv = hc["TripleTemperature"], hc["TriplePressure"], hc["TripleLiquidDensity"], hc["TripleVaporDensity"]
    Tc, rhoc = f["Tc"], f["rhoc"]

    # Saturated states from 0.995 Tc down to the triple point, each started from the last.
    temps = [Tc * 0.995 - k * (Tc * 0.995 - Tt) / 120 for k in range(121)]
    T0 = temps[0]
    guess = (rhoc * 1.6, rhoc * 0.45)
    states = []
    for T in temps:
        P, rl, rv = saturation(res, f, T, guess)
        if T == T0 and not rl > rv * 1.05:
            raise SystemExit(f"{name}: no two-phase solution at {T} K")
        states.append((T, P, rl, rv))
        guess = (rl, rv * math.exp(-(temps[1] - temps[0]) * 0 + 0))
        # the vapour density falls steeply toward the triple point: extrapolate in ln rho''
        if len(states) >= 2:
            (Ta, _, _, va), (Tb, _, _, vb) = states[-2], states[-1]
            step = temps[1] - temps[0]
            guess = (rl, math.exp(math.log(vb) + (math.log(vb) - math.log(va))))

    # Vapour pressure: E2, E3, E4.
    rowsE, bE = [], []
    for T, P, _, _ in states:
        th = (1 - Tt / T) / (1 - Tt / Tc)
        w = 1 if P > 1e-3 else 0.1
        rowsE.append([w * th ** 2, w * th ** 3, w * th ** 4])
        bE.append(w * (math.log(P) - math.log(Pt) - f["E1"] * th - f["E5"] * th * (1 - th) ** f["eps"]))
    E2, E3, E4 = least_squares(rowsE, bE)

    # Vapour density: V2..V5.
    lnratio = math.log(rhoc / rhotv)
    rowsV, bV = [], []
    for T, _, _, rv in states:
        x = (Tc - T) / (Tc - Tt)
        rowsV.append([x ** f["e"], x, x ** (4 / 3), x ** (5 / 3)])
        S = (math.log(rhoc) - math.log(rv)) / lnratio
        bV.append(S - f["V1"] * (Tc / T) * x - f["V6"] * x * x)
    V2, V3, V4, V5 = least_squares(rowsV, bV)

    # Liquid density: L2..L6.
    rowsL, bL = [], []
    for T, _, rl, _ in states:
        x = (Tc - T) / (Tc - Tt)
        if x >= 1:
            continue
        rowsL.append([1 - 1 / x, 1 - x ** (-2 / 3), 1 - x ** (-1 / 3), 1 - x ** (1 / 3), 1 - x ** (2 / 3)])
        S = math.log((rl - rhoc) / (rhotl - rhoc))
        bL.append(S - f["L1"] * math.log(x) - f["L7"] * (1 - x))
    L2, L3, L4, L5, L6 = least_squares(rowsL, bL)

    E = [f["E1"], E2, E3, E4, f["E5"]]
    V = [f["V1"], V2, V3, V4, V5, f["V6"]]
    L = [f["L1"], L2, L3, L4, L5, L6, f["L7"]]

    def anc(T):
        th = (1 - Tt / T) / (1 - Tt / Tc)
        x = (Tc - T) / (Tc - Tt)
        lnP = math.log(Pt) + E[0] * th + E[1] * th ** 2 + E[2] * th ** 3 + E[3] * th ** 4 + E[4] * th * max(1 - th, 0) ** f["eps"]
        S = V[1] * x ** f["e"] + V[0] * (Tc / T) * x + V[2] * x + V[3] * x ** (4 / 3) + V[4] * x ** (5 / 3) + V[5] * x * x
        rv = math.exp(math.log(rhoc) - lnratio * S)
        SL = (L[0] * math.log(x) + L[1] * (1 - 1 / x) + L[2] * (1 - x ** (-2 / 3)) + L[3] * (1 - x ** (-1 / 3))
              + L[4] * (1 - x ** (1 / 3)) + L[5] * (1 - x ** (2 / 3)) + L[6] * (1 - x))
        rl = rhoc + math.exp(SL) * (rhotl - rhoc)
        return math.exp(lnP), rl, rv

    worst = [0, 0, 0]
    worstAbove1kPa = 0
    for T, P, rl, rv in states:
        a = anc(T)
        for k, (got, want) in enumerate(zip(a, (P, rl, rv))):
            worst[k] = max(worst[k], abs(got / want - 1))
        if P > 1e-3:
            worstAbove1kPa = max(worstAbove1kPa, abs(a[0] / P - 1))
    text = (f"# section: ancillary  fitted: relative deviations from the equation of state's saturated states between Tt and 0.995 Tc\n"
            f"#   at most {worst[0]:.1e} (P; {worstAbove1kPa:.1e} above 1 kPa), {worst[1]:.1e} (rho'), {worst[2]:.1e} (rho'')\n"
            "name\tvalue\n"
            f"VaporPressureCoefs\t{' '.join('%.12g' % v for v in E)}\n"
            f"VaporPressureExponent\t{f['eps']}\n"
            f"VaporDensityCoefs\t{' '.join('%.12g' % v for v in V)}\n"
            f"VaporDensityExponent\t{f['e']}\n"
            f"LiquidDensityCoefs\t{' '.join('%.12g' % v for v in L)}\n")
    print(f"== {name}: P(Tt) from the equation of state {states[-1][1]:.6g} MPa (stored {Pt:.6g});"
          f" Tc state {states[0][1]:.6g} MPa, {states[0][2]:.5g}/{states[0][3]:.5g} mol/L")
    print(text)
    if write:
        content = open(path).read()
        start = content.find("# section: ancillary")
        if start >= 0:
            end = content.find("# section:", start + 1)
            content = content[:start] + content[end if end >= 0 else len(content):]
        insert = content.find("# section: hydrocarbon")
        content = content[:insert] + text + "\n" + content[insert:]
        open(path, "w").write(content)


if __name__ == "__main__":
    for fluid in FLUIDS:
        fit(fluid, "--write" in sys.argv[1:])
