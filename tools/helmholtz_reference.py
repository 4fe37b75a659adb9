#!/usr/bin/env python3
"""Reference values of the Helmholtz fluids' equations of state, evaluated
apart from the program, for the expected values of tests/helmholtz and of the
Helmholtz fixtures.

Each equation is summed here term by term from its coefficient file, with its
derivatives taken analytically (not by the program's central differences),
and each state found by Newton's method on the density: the published residual
parts as read into ../shared/data/helmholtz, the folder shared/data/helmholtz
beside the repository's (argon, n-pentane, propane, neon, and steam's
IAPWS-95 with the IAPS 1985 transport; the tool ends, naming the folder, when
it is missing), and
where that folder has none (methanol, helium, and n-pentane's ideal-gas heat
capacity) the program's own data file, whose numbers are the published
representation as transcribed. The argon transport correlation of Younglove
and Hanley is written out below from its publication's form.

Run by hand (python3 only, no packages):
  tools/helmholtz_reference.py          prints every value the tests take
  tools/helmholtz_reference.py saturation [type...]
        every type's saturated states (the program's, which its test build
        serves: build/ or KAV_BUILD_DIR) against its own equation's phase
        equilibrium, from its lowest temperature to Tc
  tools/helmholtz_reference.py saturation-rows [type...]
        the section saturation_range of each type's data file: where its
        saturated and two-phase states hold, v within 10 % and h within 5 %
        of the latent heat of the equilibrium's
  tools/helmholtz_reference.py saturation-values
        the equilibria and verdicts tests/helmholtz/saturation_range_test.cpp
        takes
  tools/helmholtz_reference.py saturation-check
        the equilibrium solver against published saturated states

Double precision. The IAPWS-95 sums here give the pressures of the release's
Table 7 to 2e-9.
"""

import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import shared_data  # noqa: E402

ROOT = shared_data.ROOT
DATA = os.path.join(ROOT, "data", "helmholtz")


def shared(name):
    """A coefficient file of ../shared/data/helmholtz."""
    return shared_data.file(name, "helmholtz")


def read_sections(path):
    """{section name: list of rows as dicts}, '# section: name' lines starting each."""
    sections, current, header = {}, None, None
    for line in open(path):
        line = line.rstrip("\n")
        if line.startswith("# section:"):
            current = line[len("# section:"):].split()[0]
            sections[current] = []
            header = None
            continue
        if line.startswith("#") or not line.strip() or current is None:
            continue
        cells = line.split("\t")
        if header is None:
            header = cells
        else:
            sections[current].append(dict(zip(header, cells)))
    return sections


class Residual:
    """alphar and its derivatives from lists of terms.

    power: (n, d, t, l, gamma): n delta^d tau^t exp(-gamma delta^l) (l = 0: no exponential)
    gauss: (n, d, t, alpha, beta, gamma, epsilon)
    shifted: (n, t): n tau^t (exp(-delta^2) - 1)
    special: (n, d, a, b, m, c, tauScale, deltaScale): n delta^d exp(tauScale a tau - b - (deltaScale m delta)^c)
    """

    def __init__(self, power=(), gauss=(), shifted=(), special=()):
        self.power, self.gauss, self.shifted, self.special = list(power), list(gauss), list(shifted), list(special)

    def derivatives(self, tau, delta):
        """(a, a_d, a_dd, a_t, a_tt, a_dt)."""
        a = ad = add = at = att = adt = 0.0
        for n, d, t, l, g in self.power:
            f = n * delta ** d * tau ** t
            if l:
                e = math.exp(-g * delta ** l)
                # d/d delta of delta^d exp(-g delta^l) = delta^(d-1) e (d - g l delta^l)
                q = d - g * l * delta ** l
                dq = -g * l * l * delta ** (l - 1)
                a += f * e
                ad += f * e * q / delta
                add += f * e * (q * q - q + delta * dq) / delta ** 2
                at += f * e * t / tau
                att += f * e * t * (t - 1) / tau ** 2
                adt += f * e * q * t / (delta * tau)
            else:
                a += f
                ad += f * d / delta
                add += f * d * (d - 1) / delta ** 2
                at += f * t / tau
                att += f * t * (t - 1) / tau ** 2
                adt += f * d * t / (delta * tau)
        for n, d, t, al, be, ga, ep in self.gauss:
            f = n * delta ** d * tau ** t * math.exp(-al * (delta - ep) ** 2 - be * (tau - ga) ** 2)
            qd = d / delta - 2 * al * (delta - ep)
            qt = t / tau - 2 * be * (tau - ga)
            a += f
            ad += f * qd
            add += f * (qd * qd - d / delta ** 2 - 2 * al)
            at += f * qt
            att += f * (qt * qt - t / tau ** 2 - 2 * be)
            adt += f * qd * qt
        for n, t in self.shifted:
            e = math.exp(-delta * delta)
            a += n * tau ** t * (e - 1)
            ad += n * tau ** t * (-2 * delta * e)
            add += n * tau ** t * (4 * delta * delta - 2) * e
            at += n * t * tau ** (t - 1) * (e - 1)
            att += n * t * (t - 1) * tau ** (t - 2) * (e - 1)
            adt += n * t * tau ** (t - 1) * (-2 * delta * e)
        for n, d, a_, b, m, c, ts, ds in self.special:
            u = ds * m * delta
            f = n * delta ** d * math.exp(ts * a_ * tau - b - u ** c)
            qd = d / delta - c * u ** c / delta
            dqd = -d / delta ** 2 - c * (c - 1) * u ** c / delta ** 2
            a += f
            ad += f * qd
            add += f * (qd * qd + dqd)
            at += f * ts * a_
            att += f * (ts * a_) ** 2
            adt += f * qd * ts * a_
        return a, ad, add, at, att, adt


class Fluid:
    """A fluid of constants (R kJ/kmol-K, M, Tc K, rhoc kg/m3), a Residual and
    an ideal-gas cp0(T) in kJ/kg-K (for cp only)."""

    def __init__(self, R, M, Tc, rhoc, residual, cp0=None):
        self.Rs, self.M, self.Tc, self.rhoc, self.res, self.cp0 = R / M, M, Tc, rhoc, residual, cp0

    def pressure(self, T, rho):
        tau, delta = self.Tc / T, rho / self.rhoc
        ad = self.res.derivatives(tau, delta)[1]
        return rho * self.Rs * T * (1 + delta * ad)

    def density(self, T, P, rho):
        """The root of P(T, rho) = P (kPa) by Newton's method from rho."""
        for _ in range(200):
            tau, delta = self.Tc / T, rho / self.rhoc
            _, ad, add, _, _, _ = self.res.derivatives(tau, delta)
            p = rho * self.Rs * T * (1 + delta * ad)
            dp = self.Rs * T * (1 + 2 * delta * ad + delta * delta * add)
            step = (p - P) / dp
            rho -= step
            if abs(step) < 1e-15 * rho:
                break
        return rho

    def saturation(self, T, rhoL, rhoV):
        """(P, rhoL, rhoV) of the phase equilibrium at T: equal pressure and
        Gibbs energy, by Newton's method on both densities from those given."""
        R = self.Rs
        for _ in range(200):
            out = []
            for rho in (rhoL, rhoV):
                delta = rho / self.rhoc
                a, ad, add, _, _, _ = self.res.derivatives(self.Tc / T, delta)
                J = 1 + 2 * delta * ad + delta * delta * add
                out.append((rho * R * T * (1 + delta * ad), a + delta * ad + math.log(delta), J))
            (pL, gL, JL), (pV, gV, JV) = out
            F1, F2 = pL - pV, gL - gV
            a11, a12, a21, a22 = R * T * JL, -R * T * JV, JL / rhoL, -JV / rhoV
            det = a11 * a22 - a12 * a21
            dL, dV = (F1 * a22 - F2 * a12) / det, (a11 * F2 - a21 * F1) / det
            rhoL, rhoV = rhoL - dL, rhoV - dV
            if abs(dL) < 1e-14 * rhoL and abs(dV) < 1e-14 * rhoV:
                break
        return self.pressure(T, rhoL), rhoL, rhoV

    def cp(self, T, rho):
        tau, delta = self.Tc / T, rho / self.rhoc
        _, ad, add, _, att, adt = self.res.derivatives(tau, delta)
        cv = self.cp0(T) - self.Rs - self.Rs * tau * tau * att
        num = 1 + delta * ad - delta * tau * adt
        return cv + self.Rs * num * num / (1 + 2 * delta * ad + delta * delta * add)


def phase_equilibrium(f, T):
    """(P, rhoL, rhoV) of the phase equilibrium at T without start values:
    the spinodals found by a scan of (dP/drho)_T from the dilute gas, then the
    pressure between their pressures at which the stable vapour root (below
    the first spinodal) and the stable liquid root (above the second) have
    equal Gibbs energy, by bisection on P, each root by bisection on rho."""
    tau = f.Tc / T

    def slope(rho):
        delta = rho / f.rhoc
        _, ad, add, _, _, _ = f.res.derivatives(tau, delta)
        return 1 + 2 * delta * ad + delta * delta * add

    def gibbs(rho):
        delta = rho / f.rhoc
        a, ad = f.res.derivatives(tau, delta)[:2]
        return a + delta * ad + math.log(delta)

    def bisect(F, a, b):
        fa = F(a)
        for _ in range(300):
            m = 0.5 * (a + b)
            fm = F(m)
            if (fm > 0) == (fa > 0):
                a, fa = m, fm
            else:
                b = m
            if b - a <= 1e-15 * abs(a):
                break
        return 0.5 * (a + b)

    spinodals, rho = [], 1e-4 * f.rhoc
    rising = slope(rho) > 0
    while rho < 5 * f.rhoc and len(spinodals) < 2:
        nxt = rho * 1.0005
        if (slope(nxt) > 0) != rising:
            spinodals.append(bisect(slope, rho, nxt))
            rising = not rising
        rho = nxt
    rv, rl = spinodals
    lo, hi = max(f.pressure(T, rl), 1e-12), f.pressure(T, rv)

    def roots(P):
        V = bisect(lambda r: f.pressure(T, r) - P, 1e-12 * f.rhoc, rv)
        L = bisect(lambda r: f.pressure(T, r) - P, rl, 6 * f.rhoc)
        return L, V

    for _ in range(300):
        P = 0.5 * (lo + hi)
        L, V = roots(P)
        # The vapour's Gibbs energy below the liquid's: the pressure is too low.
        if gibbs(L) > gibbs(V):
            lo = P
        else:
            hi = P
        if hi - lo <= 1e-15 * hi:
            break
    P = 0.5 * (lo + hi)
    L, V = roots(P)
    return P, L, V


class NonAnalytic:
    """IAPWS-95's terms n Delta^b delta psi: (n, a, b, A, B, C, D, beta).
    Returns (a_d, a_dd, a_dt) added to the residual's, as the IAPWS-95
    release gives their derivatives."""

    def __init__(self, terms):
        self.terms = list(terms)

    def derivatives(self, tau, delta):
        ad = add = adt = 0.0
        for n, a, b, A, B, C, D, beta in self.terms:
            dm = delta - 1
            q = dm * dm
            if q == 0:
                continue
            theta = (1 - tau) + A * q ** (1 / (2 * beta))
            Delta = theta * theta + B * q ** a
            if Delta <= 0:
                continue
            psi = math.exp(-C * q - D * (tau - 1) ** 2)
            dD = dm * (A * theta * 2 / beta * q ** (1 / (2 * beta) - 1) + 2 * B * a * q ** (a - 1))
            ddD = (dD / dm + q * (4 * B * a * (a - 1) * q ** (a - 2) + 2 * A * A * (1 / beta) ** 2 * (q ** (1 / (2 * beta) - 1)) ** 2
                                  + A * theta * 4 / beta * (1 / (2 * beta) - 1) * q ** (1 / (2 * beta) - 2)))
            Db = Delta ** b
            Db_d = b * Delta ** (b - 1) * dD
            Db_dd = b * (Delta ** (b - 1) * ddD + (b - 1) * Delta ** (b - 2) * dD * dD)
            Db_t = -2 * theta * b * Delta ** (b - 1)
            Db_dt = -A * b * 2 / beta * Delta ** (b - 1) * dm * q ** (1 / (2 * beta) - 1) - 2 * theta * b * (b - 1) * Delta ** (b - 2) * dD
            psi_d = -2 * C * dm * psi
            psi_dd = (2 * C * q - 1) * 2 * C * psi
            psi_t = -2 * D * (tau - 1) * psi
            psi_dt = 4 * C * D * dm * (tau - 1) * psi
            ad += n * (Db * (psi + delta * psi_d) + Db_d * delta * psi)
            add += n * (Db * (2 * psi_d + delta * psi_dd) + 2 * Db_d * (psi + delta * psi_d) + Db_dd * delta * psi)
            adt += n * (Db * (psi_t + delta * psi_dt) + delta * Db_d * psi_t + Db_t * (psi + delta * psi_d) + Db_dt * delta * psi)
        return ad, add, adt


def power_terms(rows, column="n", gamma=1.0):
    terms = []
    for r in rows:
        l = int(float(r.get("l") or r.get("c") or 0))
        g = float(r["gamma"]) if r.get("gamma") else gamma
        terms.append((float(r[column]), float(r["d"]), float(r["t"]), l, g))
    return terms


# Argon: Tegeler, Span and Wagner (1999) with the nine-digit coefficients the
# type carries; R 8.31451, M 39.948, Tc 150.687 K, rhoc 535.6 kg/m3; monatomic
# ideal gas.
def argon():
    s = read_sections(shared("argon_tegeler_span_wagner_1999.tsv"))
    power = power_terms(s["residual"], "n_9sig")
    gauss = [(float(r["n_9sig"]), float(r["d"]), float(r["t"]), float(r["alpha"]), float(r["beta"]),
              float(r["gamma"]), float(r["epsilon"])) for r in s["gaussian"]]
    R, M = 8.31451, 39.948
    return Fluid(R, M, 150.687, 535.6, Residual(power, gauss), cp0=lambda T: 2.5 * R / M)


# Argon's transport correlation (Younglove and Hanley, 1986): X = F(T) +
# sum B_i rho^i / (1 + B5 rho), rho in mol/L, F = sum G_i T^((i-4)/3);
# viscosity in micro-Pa s, conductivity in mW/m-K.
ARGON_VISCOSITY = dict(
    G=[-89731.88257, 82591.1347, -27664.75915, 3068.539784, 455.3103615, -179.3443839, 22.72225106, -1.350672796,
       0.03183693239],
    B=lambda T: [0.5927733783 - 42.51221169 / T, -0.02698477165 + 37.27762288 / T - 3958.50872 / T ** 2,
                 0.003636730841 - 2.633471347 / T + 293.6563322 / T ** 2,
                 -3.811869019e-5 + 0.04451947464 / T - 5.385874487 / T ** 2, -0.01115054926 - 1.328893444 / T])
ARGON_CONDUCTIVITY = dict(
    G=[-67009.76192, 61522.55283, -20492.18286, 2216.966254, 357.9189325, -136.4658914, 17.18671649, -1.018933154,
       0.02397996932],
    B=lambda T: [1.53630019 - 233.32533199 / T, -0.03027085824 + 18.962791996 / T + 10.54230664 / T ** 2,
                 2.588139028e-5 - 0.4546798772 / T + 4.320206998 / T ** 2,
                 1.593643304e-5 + 1.262253904e-4 / T - 0.002937213042 / T ** 2, -0.02262773007 - 0.1445619495 / T])


def ideal_cv0(rows):
    """cv0/R as a function of tau from an ideal part's terms (an 'ideal'
    section: lead, logtau, taulogtau, planck, power), -tau^2 alpha0_tautau."""
    def tautau(tau):
        total = 0.0
        for r in rows:
            a, b = float(r["a"]), float(r["b"]) if "/" not in r["b"] else float(r["b"].split("/")[0]) / float(r["b"].split("/")[1])
            if r["term"] == "logtau":
                total -= a / tau ** 2
            elif r["term"] == "taulogtau":
                total += a / tau
            elif r["term"] == "planck":
                e = math.exp(-b * tau)
                total -= a * b * b * e / (1 - e) ** 2
            elif r["term"] == "power":
                total += a * b * (b - 1) * tau ** (b - 2)
        return total
    return lambda tau: -tau * tau * tautau(tau)


def ideal_alpha(rows):
    """(alpha0 - ln delta, d alpha0/d tau) as a function of tau from an ideal
    part's terms."""
    def value(tau):
        a0 = a0t = 0.0
        for r in rows:
            a, b = float(r["a"]), float(r["b"]) if "/" not in r["b"] else float(r["b"].split("/")[0]) / float(r["b"].split("/")[1])
            if r["term"] == "lead":
                a0 += a + b * tau
                a0t += b
            elif r["term"] == "logtau":
                a0 += a * math.log(tau)
                a0t += a / tau
            elif r["term"] == "taulogtau":
                a0 += a * (tau * math.log(tau) - tau)
                a0t += a * math.log(tau)
            elif r["term"] == "planck":
                e = math.exp(-b * tau)
                a0 += a * math.log(1 - e)
                a0t += a * b * e / (1 - e)
            elif r["term"] == "power":
                a0 += a * tau ** b
                a0t += a * b * tau ** (b - 1)
        return a0, a0t
    return value


def enthalpy_entropy(fluid, ideal, T, rho):
    """h (kJ/kg) and s (kJ/kg-K) of a fluid with its ideal part (ideal_alpha)."""
    tau, delta = fluid.Tc / T, rho / fluid.rhoc
    a, ad, _, at, _, _ = fluid.res.derivatives(tau, delta)
    a0, a0t = ideal(tau)
    h = fluid.Rs * T * (1 + tau * (a0t + at) + delta * ad)
    return h, fluid.Rs * (tau * (a0t + at) - a0 - math.log(delta) - a)


# Oxygen: Schmidt and Wagner (1985), 32 terms; R 8.31434, M 31.9988, Tc
# 154.581 K, rhoc 436.1436 kg/m3; the ideal part of the type's data file.
def oxygen():
    s = read_sections(shared("oxygen_schmidt_wagner_1985.tsv"))
    rows = next(v for k, v in s.items() if k.startswith("residual"))
    fluid = Fluid(8.31434, 31.9988, 154.581, 436.1436, Residual(power_terms(rows)))
    return fluid, ideal_alpha(read_sections(os.path.join(DATA, "oxygen_schmidt_wagner_1985.tsv"))["ideal"])


def with_ideal_cp(fluid, rows):
    cv0 = ideal_cv0(rows)
    fluid.cp0 = lambda T: fluid.Rs * (1 + cv0(fluid.Tc / T))
    return fluid


# Ammonia: Tillner-Roth, Harms-Watzenberg and Baehr (1993), 21 terms; R
# 8.3144, M 17.03, Tc 405.4 K, rhoc 225 kg/m3; the ideal part of the type's
# data file (the publication's).
def ammonia():
    s = read_sections(shared("ammonia_tillner_roth_1993.tsv"))
    rows = next(v for k, v in s.items() if k.startswith("residual"))
    fluid = Fluid(8.3144, 17.03, 405.4, 225.0, Residual(power_terms(rows)))
    return with_ideal_cp(fluid, read_sections(os.path.join(DATA, "ammonia_tillner_roth_1993.tsv"))["ideal"])


# R23: the 27-term equation of the type's data file, its ideal-gas cp0 = sum
# c_k (Tc/T)^k kJ/kg-K; R 8.31451, M 70.014, Tc 299.2793 K, rhoc 525.903 kg/m3.
def r23():
    s = read_sections(os.path.join(DATA, "r23.tsv"))
    c = [float(r["c"]) for r in s["ideal_cp_polynomial"]]
    Tc = 299.2793
    return Fluid(8.31451, 70.014, Tc, 525.903, Residual(power_terms(s["residual_power"])),
                 cp0=lambda T: sum(ck * (Tc / T) ** k for k, ck in enumerate(c)))


# Nitrogen: Jacobsen, Stewart and Jahangiri (1986), the type's data file (its
# 28 residual terms, and the ideal part integrated from the publication's
# ideal-gas heat capacity); R 8.314344, M 28.0134, Tc 126.193 K, rhoc
# 313.1057718 kg/m3. Returns the fluid and cv0/R as a function of tau.
def nitrogen():
    s = read_sections(os.path.join(DATA, "nitrogen_jacobsen_stewart_jahangiri_1986.tsv"))
    R, M, Tc = 8.314344, 28.0134, 126.193

    cv0 = ideal_cv0(s["ideal"])
    fluid = Fluid(R, M, Tc, 313.1057718, Residual(power_terms(s["residual_power"])),
                  cp0=lambda T: R / M * (1 + cv0(Tc / T)))
    return fluid, cv0


# Helium: McCarty and Arp (1990) in the 37-term reduced form the type carries
# (its data file: 3 shifted terms n tau^t (exp(-delta^2) - 1), 34 power terms);
# R 8.31431, M 4.0026, Tc 5.1953 K, rhoc 17.399 mol/L; monatomic ideal gas.
def helium():
    s = read_sections(os.path.join(DATA, "helium_mccarty_arp_1990.tsv"))
    shifted = [(float(r["n"]), float(r["t"])) for r in s["residual_shifted"]]
    R, M = 8.31431, 4.0026
    return Fluid(R, M, 5.1953, 17.399 * M, Residual(power_terms(s["residual_power"]), shifted=shifted),
                 cp0=lambda T: 2.5 * R / M)


# Neon: Katti, Jacobsen, Stewart and Jahangiri (1986), 29 terms; R 8.3144,
# M 20.179, Tc 44.49 K, rhoc 23.88 mol/L; monatomic ideal gas.
def neon():
    s = read_sections(shared("neon_katti_1986.tsv"))
    rows = next(v for k, v in s.items() if k.startswith("residual"))
    R, M = 8.3144, 20.179
    return Fluid(R, M, 44.49, 23.88 * M, Residual(power_terms(rows)), cp0=lambda T: 2.5 * R / M)


def argon_transport(c, T, rho_molar):
    F = sum(g * T ** ((i - 3) / 3) for i, g in enumerate(c["G"]))
    B = c["B"](T)
    return F + sum(B[i] * rho_molar ** (i + 1) for i in range(4)) / (1 + B[4] * rho_molar)


# n-pentane: Span and Wagner (2003), with the reducing constants the type
# takes (Tc 469.69 K, rhoc 3.182524394 mol/L, R 8.315952424, M 72.147) and its
# ideal-gas cp0 = sum c_k (469.69/T)^k kJ/kg-K from its data file.
def pentane():
    s = read_sections(shared("n_pentane_span_wagner_2003.tsv"))
    power = power_terms(s["residual"])
    own = read_sections(os.path.join(DATA, "n_pentane_span_wagner_2003.tsv"))
    c = [float(r["c"]) for r in own["ideal_cp_polynomial"]]
    M = 72.147
    return Fluid(8.315952424, M, 469.69, 3.182524394 * M, Residual(power),
                 cp0=lambda T: sum(ck * (469.69 / T) ** k for k, ck in enumerate(c)))


# Propane: Younglove and Ely (1987) in its 37-term reduced form; R 8.31434,
# M 44.098, Tc 369.85 K, rhoc 5.0 mol/L.
def propane():
    s = read_sections(shared("propane_younglove_ely_1987.tsv"))
    shifted, power = [], []
    # The section's rows end where the file's next table (its cp0 and ideal
    # part, without a section line of their own) begins.
    for r in s["reduced"]:
        if r.get("kind") not in ("shift", "poly", "exp2"):
            break
        n, t = float(r["n"]), float(r["t"])
        if r["kind"] == "shift":
            shifted.append((n, t))
        else:
            power.append((n, float(r["d"]), t, 2 if r["kind"] == "exp2" else 0, 1.0))
    M = 44.098
    return Fluid(8.31434, M, 369.85, 5.0 * M, Residual(power, shifted=shifted))


# Methanol: de Reuck and Craven (1993) in the representation the type carries
# (its data file: 17 polynomial, 19 exponential terms exp(-deltaScale delta^l)
# and 8 special terms); R 8.31448, M 32.04216, Tc 513.38 K, rhoc 281.496 kg/m3.
def methanol():
    s = read_sections(os.path.join(DATA, "methanol_de_reuck_craven_1993.tsv"))
    scales = {r["name"]: float(r["value"]) for r in s["residual_special_scales"]}
    power = power_terms(s["residual_power"])
    special = [(float(r["n"]), float(r["d"]), float(r["a"]), float(r["b"]), float(r["m"]), float(r["c"]),
                scales["tauScale"], scales["deltaScale"]) for r in s["residual_special"]]
    return Fluid(8.31448, 32.04216, 513.38, 281.496, Residual(power, special=special))


# Steam: IAPWS-95 (Tc 647.096 K, rhoc 322 kg/m3), its ideal part as the
# release gives it, and the IAPS 1985 viscosity and conductivity (T* 647.226
# K, rho* 317.763 kg/m3, P* 22.115 MPa, mu* 55.071 micro-Pa s, lambda* 0.4945
# W/m-K) with their critical terms. The type finds its states with the
# family's gas constant R/M = 8.3144/18.015268 kJ/kg-K, 4e-6 below the
# release's 0.46151805, which its cp and the transport's compressibility
# take: the density here is found the type's way, so that the transport is
# compared at the type's own state (near the critical point 3e-6 in P is
# 3e-4 in density).
STEAM_IDEAL = dict(n=[-8.3204464837497, 6.6832105275932, 3.00632, 0.012436, 0.97315, 1.2795, 0.96956, 0.24873],
                   gamma=[1.28728967, 3.53734222, 7.74073708, 9.24437796, 27.5075105])


class Steam:
    Rw, Tc, rhoc = 0.46151805, 647.096, 322.0
    Rs = 8.3144 / 18.015268  # the type's R/M, with which it finds densities

    def __init__(self):
        s = read_sections(shared("steam_iapws95.tsv"))
        power = power_terms(s["residual"])
        gauss = [(float(r["n"]), float(r["d"]), float(r["t"]), float(r["alpha"]), float(r["beta"]), float(r["gamma"]),
                  float(r["epsilon"])) for r in s["gaussian"]]
        self.res = Residual(power, gauss)
        self.na = NonAnalytic([tuple(float(r[k]) for k in ("n", "a", "b", "A", "B", "C", "D", "beta"))
                               for r in s["nonanalytic"]])

    def derivatives(self, T, rho):
        tau, delta = self.Tc / T, rho / self.rhoc
        _, ad, add, _, att, adt = self.res.derivatives(tau, delta)
        nad, nadd, nadt = self.na.derivatives(tau, delta)
        return tau, delta, ad + nad, add + nadd, adt + nadt, att

    def pressure(self, T, rho, R=None):
        tau, delta, ad, _, _, _ = self.derivatives(T, rho)
        return rho * (R or self.Rw) * T * (1 + delta * ad)

    def density(self, T, P, rho, R=None):
        R = R or self.Rw
        for _ in range(200):
            tau, delta, ad, add, _, _ = self.derivatives(T, rho)
            p = rho * R * T * (1 + delta * ad)
            dp = R * T * (1 + 2 * delta * ad + delta * delta * add)
            step = (p - P) / dp
            rho -= step
            if abs(step) < 1e-15 * rho:
                break
        return rho


def steam_tables():
    """The IAPS 1985 coefficient tables: (H0..H3, Hij, L0..L3, Lij)."""
    tables, current = {}, None
    for line in open(shared("steam_iaps85_transport.tsv")):
        line = line.rstrip("\n")
        if line.startswith("# section:"):
            current = line[len("# section:"):].split()[:2]
            current = " ".join(current)
            tables[current] = []
            continue
        if line.startswith("#") or not line.strip() or current is None:
            continue
        cells = line.split("\t")
        if cells[0] in ("k", "i"):
            continue
        tables[current].append([float(c) for c in cells])
    H0 = [r[1] for r in tables["viscosity H0..H3"]]
    Hij = {(int(r[0]), int(r[1])): r[2] for r in tables["viscosity Hij,"]}
    L0 = [r[1] for r in tables["conductivity L0..L3"]]
    Lij = {(int(r[0]), int(r[1])): r[2] for r in tables["conductivity Lij,"]}
    return H0, Hij, L0, Lij


def steam_transport(w, T, P):
    """(rho, viscosity Pa s, conductivity W/m-K, cp kJ/kg-K) at (T K, P kPa)."""
    H0, Hij, L0, Lij = steam_tables()
    rho = w.density(T, P, 1000.0 if T < 640 else P / (w.Rw * T) * 2, w.Rs)
    tau, delta, ad, add, adt, att = w.derivatives(T, rho)
    kappa = 1000 / (rho * w.Rw * T * (1 + 2 * delta * ad + delta * delta * add))
    dPdT = rho * w.Rw * (1 + delta * ad - delta * tau * adt) / 1000
    Tb, rb = T / 647.226, rho / 317.763
    chi = rb * rb * kappa * 22.115
    dPdTb = dPdT * 647.226 / 22.115
    mu0 = math.sqrt(Tb) / sum(h / Tb ** k for k, h in enumerate(H0))
    mu1 = math.exp(rb * sum(h * (1 / Tb - 1) ** i * (rb - 1) ** j for (i, j), h in Hij.items()))
    mu = mu0 * mu1
    if 0.997 <= Tb <= 1.0082 and -0.245 <= rb - 1 <= 0.29 and chi >= 21.93:
        mu *= 0.922 * chi ** 0.0263
    l0 = math.sqrt(Tb) / sum(l / Tb ** k for k, l in enumerate(L0))
    l1 = math.exp(rb * sum(l * (1 / Tb - 1) ** i * (rb - 1) ** j for (i, j), l in Lij.items()))
    l2 = 0.0
    E = -18.66 * (Tb - 1) ** 2 - (rb - 1) ** 4
    if rb < 3 and E >= -600:
        l2 = 0.0013848 / (mu0 * mu1) * (Tb / rb) ** 2 * max(dPdTb, 0) ** 2 * abs(chi) ** 0.4678 * math.sqrt(rb) * math.exp(E)
    n, g = STEAM_IDEAL["n"], STEAM_IDEAL["gamma"]
    a0tt = -n[2] / tau ** 2 - sum(ni * gi * gi * math.exp(-gi * tau) / (1 - math.exp(-gi * tau)) ** 2
                                  for ni, gi in zip(n[3:], g))
    cv = -tau * tau * (a0tt + att) * w.Rw
    num = 1 + delta * ad - delta * tau * adt
    cp = cv + w.Rw * num * num / (1 + 2 * delta * ad + delta * delta * add)
    return rho, mu * 55.071e-6, (l0 * l1 + l2) * 0.4945, cp


# The saturation equations of the IAPWS 1992 supplementary release (Wagner
# and Pruss 1993, eqs. 1-3), which Steam_IAPWS takes for its saturated states:
# Psat = Pc exp(Tc/T sum a theta^e), rho' = rhoc (1 + sum b theta^e),
# rho'' = rhoc exp(sum c theta^e), theta = 1 - T/Tc, Pc 22064 kPa.
IAPWS92_P = [(-7.85951783, 1), (1.84408259, 1.5), (-11.7866497, 3), (22.6807411, 3.5), (-15.9618719, 4),
             (1.80122502, 7.5)]
IAPWS92_L = [(1.99274064, 1 / 3), (1.09965342, 2 / 3), (-0.510839303, 5 / 3), (-1.75493479, 16 / 3),
             (-45.5170352, 43 / 3), (-674694.45, 110 / 3)]
IAPWS92_V = [(-2.03150240, 2 / 6), (-2.68302940, 4 / 6), (-5.38626492, 8 / 6), (-17.2991605, 18 / 6),
             (-44.7586581, 37 / 6), (-63.9201063, 71 / 6)]


def steam_rankine(T1=753.15, P1=8000.0, P2=8.0):
    """The states of an ideal Rankine cycle with Steam_IAPWS, by default those
    of tests/fixtures/steam_iapws_rankine.txt (turbine inlet T1 K and P1 kPa,
    condenser P2 kPa): IAPWS-95 with the type's gas constant and its
    ideal-part constants n1 -8.32044648483, n2 6.68321052775 (which fix the
    zero of u and s), the saturated states at the saturation temperature of
    P2 from the 1992 equations (bisection), h of a saturated phase u + Psat
    v. The non-analytic terms vanish at these states (below 1e-20)."""
    w = Steam()
    n, g = list(STEAM_IDEAL["n"]), STEAM_IDEAL["gamma"]
    n[0], n[1] = -8.32044648483, 6.68321052775
    R = w.Rs

    def hsu(T, rho):
        tau, delta = w.Tc / T, rho / w.rhoc
        a, ad, _, at, _, _ = w.res.derivatives(tau, delta)
        a0 = math.log(delta) + n[0] + n[1] * tau + n[2] * math.log(tau) + sum(
            ni * math.log(1 - math.exp(-gi * tau)) for ni, gi in zip(n[3:], g))
        a0t = n[1] + n[2] / tau + sum(ni * gi * (1 / (1 - math.exp(-gi * tau)) - 1) for ni, gi in zip(n[3:], g))
        u = R * T * tau * (a0t + at)
        return u + R * T * (1 + delta * ad), R * (tau * (a0t + at) - a0 - a), u

    def psat(T):
        th = 1 - T / w.Tc
        return 22064.0 * math.exp(w.Tc / T * sum(a * th ** e for a, e in IAPWS92_P))

    h1, s1, _ = hsu(T1, w.density(T1, P1, P1 / (R * T1), R))
    lo, hi = 273.16, 647.0
    for _ in range(200):
        mid = 0.5 * (lo + hi)
        lo, hi = (lo, mid) if psat(mid) > P2 else (mid, hi)
    T = 0.5 * (lo + hi)
    P, th = psat(T), 1 - T / w.Tc
    rL = w.rhoc * (1 + sum(b * th ** e for b, e in IAPWS92_L))
    rV = w.rhoc * math.exp(sum(c * th ** e for c, e in IAPWS92_V))
    _, sL, uL = hsu(T, rL)
    _, sV, uV = hsu(T, rV)
    hL, hV = uL + P / rL, uV + P / rV
    x2 = (s1 - sL) / (sV - sL)
    h2 = hL + x2 * (hV - hL)
    h4 = hL + (P1 - P2) / rL
    eta = ((h1 - h2) - (h4 - hL)) / (h1 - h4)
    return dict(h1=h1, s1=s1, h2=h2, x2=x2, h3=hL, v3=1 / rL, eta=eta)


# ---------------------------------------------------------------------------
# The saturated states of every Helmholtz type against the phase equilibrium
# of its own equation of state.
#
# The reference: each type's equation (its residual part as published, from
# ../shared/data/helmholtz where that folder has it, else the type's own data
# file, reduced with the type's own constants) solved for equal pressure and
# Gibbs energy of its two phases. The program's saturated states: its
# ancillary equations as the types write them around the sums of their data
# files (properties/helmholtz/*.cpp), a start-value density iterated on the
# equation of state to the ancillary pressure as SatDensityAtT does, and h of
# a saturated phase u + Psat v with the ancillary Psat, as the state routines
# take it. The ideal part cancels in every difference at one temperature.
#
# The criterion (the design's, as for Water): a saturated state holds while
# its v lies within 10 % of the equilibrium's and its h within 5 % of the
# equilibrium's latent heat. A wet state mixes the two phases' v and h, so
# its error lies between theirs.

SAT_V, SAT_H = 0.10, 0.05


def _number(text):
    text = str(text).strip()
    if "/" in text:
        p, q = text.split("/")
        return float(p) / float(q)
    return float(text)


class NonAnalyticFull(NonAnalytic):
    """IAPWS-95's non-analytic terms with their value and tau derivative too:
    (a, a_d, a_dd, a_t, a_tt, a_dt)."""

    def value_and_tau(self, tau, delta):
        a = at = 0.0
        for n, aa, b, A, B, C, D, beta in self.terms:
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

    def all(self, tau, delta):
        ad, add, adt = self.derivatives(tau, delta)
        a, at = self.value_and_tau(tau, delta)
        e = 1e-6
        att = (self.value_and_tau(tau + e, delta)[1] - self.value_and_tau(tau - e, delta)[1]) / (2 * e)
        return a, ad, add, at, att, adt


class FullResidual(Residual):
    """A Residual with non-analytic terms."""

    def __init__(self, nonanalytic=(), **parts):
        super().__init__(**parts)
        self.na = NonAnalyticFull(nonanalytic) if nonanalytic else None

    def derivatives(self, tau, delta):
        out = super().derivatives(tau, delta)
        if self.na is None:
            return out
        return tuple(x + y for x, y in zip(out, self.na.all(tau, delta)))


def _gauss_rows(rows, column="n", alpha=None, epsilon=None):
    return [(float(r[column]), float(r["d"]), float(r["t"]), float(r.get("alpha") or alpha), float(r["beta"]),
             float(r["gamma"]), float(r.get("epsilon") or epsilon)) for r in rows]


def _na_rows(rows):
    return [tuple(float(r[k]) for k in ("n", "a", "b", "A", "B", "C", "D", "beta")) for r in rows]


def shared_residual(name, column="n", gamma=1.0):
    """The residual part of a file of ../shared/data/helmholtz: its residual,
    gaussian and nonanalytic sections, or the reduced form of an MBWR
    equation (kinds shift, poly, exp2)."""
    s = read_sections(shared(name))
    power, gauss, shifted, na = [], [], [], []
    for key, rows in s.items():
        if key == "residual":
            power += power_terms(rows, column, gamma)
        elif key == "gaussian":
            gauss += _gauss_rows(rows, column, alpha=20.0, epsilon=1.0)
        elif key == "nonanalytic":
            na += _na_rows(rows)
        elif key == "reduced":
            for r in rows:
                if r.get("kind") not in ("shift", "poly", "exp2"):
                    break
                n, t = float(r["n"]), float(r["t"])
                if r["kind"] == "shift":
                    shifted.append((n, t))
                else:
                    power.append((n, float(r["d"]), t, 2 if r["kind"] == "exp2" else 0, 1.0))
    return FullResidual(power=power, gauss=gauss, shifted=shifted, nonanalytic=na)


def program_residual(name):
    """The residual part of a program data file (the types without a
    published table in the shared folder: helium, nitrogen, R152a,
    propylene, methanol, R23)."""
    sections = read_sections(os.path.join(DATA, name))
    power = []
    for r in sections.get("residual_power", []):
        l = int(float(r.get("l") or 0))
        power.append((float(r["n"]), _number(r["d"]), _number(r["t"]), l,
                      float(r["gamma"]) if r.get("gamma") else 1.0))
    shifted = [(float(r["n"]), _number(r["t"])) for r in sections.get("residual_shifted", [])]
    gauss = _gauss_rows(sections.get("residual_gaussian", []))
    na = _na_rows(sections.get("residual_nonanalytic", []))
    special = []
    if "residual_special" in sections:
        scales = {r["name"]: float(r["value"]) for r in sections["residual_special_scales"]}
        special = [(float(r["n"]), float(r["d"]), float(r["a"]), float(r["b"]), float(r["m"]), float(r["c"]),
                    scales["tauScale"], scales["deltaScale"]) for r in sections["residual_special"]]
    return FullResidual(power=power, gauss=gauss, shifted=shifted, special=special, nonanalytic=na)


class SaturatingType:
    """A Helmholtz type: its substance row, data file and constants, and its
    equation of state (the reference)."""

    def __init__(self, name, row, file, R, M, Tc, Pc, rhoc, Tmin, residual):
        self.name, self.row, self.file = name, row, file
        self.fluid = Fluid(R, M, Tc, rhoc, residual)
        self.R, self.M, self.Tc, self.Pc, self.rhoc, self.Tmin = R, M, Tc, Pc, rhoc, Tmin
        self.saturation_tmax = SATURATION_TOPS.get(name, Tc)


# Where a type's two saturated phases meet in the program, so that no pair
# tells them apart, whatever their errors: helium's saturated-density
# equations give the vapour the critical density itself from 5.184 K, the
# liquid within 0.01 % of it (there a mixture of middling quality has the
# equilibrium's v and h within the criterion, by the symmetry of the two
# equations' errors about the critical density).
SATURATION_TOPS = {"Helium": 5.184}


# Every Helmholtz type: name, substance row, data file, R kJ/kmol-K, M, Tc K,
# Pc kPa, rhoc kg/m3 and Tmin K as the type stores them, and where its
# residual part is read from (the published table of the shared folder, the
# column of argon's nine-digit coefficients, the Bender types' gamma; or the
# type's own file where the shared folder has none).
TYPES = [
    ("Steam_IAPWS", 56, "steam_iapws95.tsv", 8.3144, 18.015268, 647.096, 22064.0, 322.0, 273.15, {}),
    ("CarbonDioxide", 29, "co2_span_wagner_1996.tsv", 8.3144, 44.01, 304.128, 7377.3, 467.6, 216.591, {}),
    ("Nitrogen", 28, "nitrogen_jacobsen_stewart_jahangiri_1986.tsv", 8.314344, 28.0134, 126.193, 3397.8,
     313.1057718, 63.148, None),
    ("Ammonia_ha", 50, "ammonia_tillner_roth_1993.tsv", 8.3144, 17.03, 405.4, 11333.0, 225.0, 195.495, {}),
    ("Methane", 51, "methane_setzmann_wagner_1991.tsv", 8.3144, 16.043, 190.564, 4599.2, 162.66, 90.7, {}),
    ("Helium", 33, "helium_mccarty_arp_1990.tsv", 8.31431, 4.0026, 5.1953, 227.46, 69.6412374, 2.1768, None),
    ("Argon", 59, "argon_tegeler_span_wagner_1999.tsv", 8.31451, 39.948, 150.687, 4863.0, 535.6, 83.806,
     dict(column="n_9sig")),
    ("Oxygen", 31, "oxygen_schmidt_wagner_1985.tsv", 8.31434, 31.9988, 154.581, 5043.0, 436.1436, 54.36, {}),
    ("Ethane", 48, "ethane_friend_ingham_ely_1991.tsv", 8.3144, 30.07, 305.33, 4871.8, 206.5904, 90.348, {}),
    ("R134a_ha", 47, "r134a_tillner_roth_baehr_1994.tsv", 8.3144, 102.032, 374.1799, 4059.0, 508.0, 169.85, {}),
    ("R22_ha", 57, "r22_wagner_marx_pruss_1993.tsv", 8.31451, 86.4686, 369.28, 4988.5, 520.0, 116.0, {}),
    ("R32", 37, "r32_tillner_roth_yokozeki_1997.tsv", 8.3144, 52.024, 351.255, 5784.0, 424.0, 136.34, {}),
    ("R152a", 58, "r152a.tsv", 8.314471, 66.051, 386.41, 4519.8, 368.0, 213.0, None),
    ("Neon", 55, "neon_katti_1986.tsv", 8.3144, 20.179, 44.49, 2680.0, 23.88 * 20.179, 24.56, {}),
    ("Isopentane", 60, "isopentane_polt_platzer_maurer_1992.tsv", 8.3143, 72.151, 460.39, 3369.6,
     3.2709179 * 72.151, 200.0, dict(gamma=1.002528)),
    ("Ethylene", 34, "ethylene_jahangiri_1986.tsv", 8.31434, 28.054, 282.3452, 5040.1, 214.164236, 104.0, {}),
    ("Propylene", 61, "propylene.tsv", 8.31434, 42.0804, 365.5699, 4664.6, 223.388, 100.0, None),
    ("RC318", 62, "rc318_platzer_polt_maurer_1990.tsv", 8.31451, 200.04, 388.38, 2777.5, 3.09938 * 200.04, 233.5,
     dict(gamma=0.99943992)),
    ("Methanol", 64, "methanol_de_reuck_craven_1993.tsv", 8.31448, 32.04216, 513.38, 8103.5, 281.496, 175.61, None),
    ("n-pentane", 35, "n_pentane_span_wagner_2003.tsv", 8.315952424, 72.147, 469.69, 3364.0, 3.182524394 * 72.147,
     177.0, {}),
    ("R23", 49, "r23.tsv", 8.31451, 70.014, 299.2793, 4827.3, 525.903, 118.02, None),
    ("n-Butane", 54, "n_butane_younglove_ely_1987.tsv", 8.31434, 58.125, 425.16, 3796.0, 3.92 * 58.125, 134.86, {}),
    ("Isobutane", 53, "isobutane_younglove_ely_1987.tsv", 8.31434, 58.125, 407.85, 3640.0, 3.86 * 58.125, 113.55,
     {}),
    ("Propane_ha", 52, "propane_younglove_ely_1987.tsv", 8.31434, 44.098, 369.85, 4247.66, 5.0 * 44.098, 85.47, {}),
]


def saturating_types():
    """Every Helmholtz type, in the order of TYPES."""
    types = []
    for name, row, file, R, M, Tc, Pc, rhoc, Tmin, source in TYPES:
        residual = program_residual(file) if source is None else shared_residual(file, **source)
        types.append(SaturatingType(name, row, file, R, M, Tc, Pc, rhoc, Tmin, residual))
    return types


def _rising(fl, T, rho):
    tau, delta = fl.Tc / T, rho / fl.rhoc
    _, ad, add, _, _, _ = fl.res.derivatives(tau, delta)
    return 1 + 2 * delta * ad + delta * delta * add > 0


class ProgramStates:
    """The program's own saturated states (its ancillary equations, and the
    densities it iterates from their start values, as SatDensityAtT does),
    from the test build: tests/helmholtz/kav_saturation_serve serves them
    over a pipe. The build folder is KAV_BUILD_DIR, else build/ of the
    repository."""

    def __init__(self):
        import subprocess
        build = os.environ.get("KAV_BUILD_DIR", os.path.join(ROOT, "build"))
        binary = os.path.join(build, "tests", "helmholtz", "kav_saturation_serve")
        if not os.path.exists(binary):
            sys.exit(f"{binary} is missing: build the tests first (tools/test, or cmake --build build)")
        env = dict(os.environ, KAV_DATA_DIR=os.path.join(ROOT, "data"), ASAN_OPTIONS="detect_leaks=0")
        self.process = subprocess.Popen([binary], env=env,
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
        self.cache = {}

    def saturated(self, row, T):
        key = (row, repr(T))
        if key not in self.cache:
            self.process.stdin.write(f"{row} {T!r}\n")
            self.process.stdin.flush()
            while True:
                line = self.process.stdout.readline()
                if not line:
                    sys.exit("the test build's saturation server ended")
                if line.startswith("SAT "):
                    break
            self.cache[key] = tuple(float(v) for v in line.split()[1:4])
        return self.cache[key]


_PROGRAM = []


def program_saturated(t, T):
    """(Psat, rho', rho'') of the program's saturated states at T."""
    if not _PROGRAM:
        _PROGRAM.append(ProgramStates())
    return _PROGRAM[0].saturated(t.row, T)


def _enthalpy_part(fl, T, rho, P):
    """h less the ideal part's temperature terms (kJ/kg): u's residual part
    and P v with the pressure given (the ancillary one for a saturated state
    of the program)."""
    tau, delta = fl.Tc / T, rho / fl.rhoc
    at = fl.res.derivatives(tau, delta)[3]
    return fl.Rs * T * tau * at + P / rho


def equilibrium_newton(fl, T, rhoL, rhoV):
    """(P, rho', rho'') of the phase equilibrium at T by Newton's method on ln
    rho' and ln rho'' from those given; None where it comes to no two
    distinct phases."""
    tau = fl.Tc / T
    lL, lV = math.log(rhoL), math.log(rhoV)
    for _ in range(100):
        vals = []
        for l in (lL, lV):
            rho = math.exp(l)
            delta = rho / fl.rhoc
            a, ad, add, _, _, _ = fl.res.derivatives(tau, delta)
            J = 1 + 2 * delta * ad + delta * delta * add
            vals.append((rho * (1 + delta * ad), a + delta * ad + math.log(delta), J, rho))
        (zL, gL, JL, rL), (zV, gV, JV, rV) = vals
        F1, F2 = zL - zV, gL - gV
        a11, a12, a21, a22 = rL * JL, -rV * JV, JL, -JV
        det = a11 * a22 - a12 * a21
        if det == 0:
            return None
        dL, dV = (F1 * a22 - F2 * a12) / det, (a11 * F2 - a21 * F1) / det
        cap = 0.2
        big = max(abs(dL), abs(dV))
        if big > cap:
            dL, dV = dL * cap / big, dV * cap / big
        lL, lV = lL - dL, lV - dV
        # The steps end in the rounding of the liquid's pressure (its terms
        # are a hundred times the pressure near the triple point) and, next
        # to the critical point, of the near-singular system, where the
        # residuals themselves reach their rounding first.
        if abs(dL) < 1e-11 and abs(dV) < 1e-11:
            break
        if abs(F1) <= 1e-9 * max(abs(zL), abs(zV)) and abs(F2) <= 1e-12 and abs(dL) < 1e-6 and abs(dV) < 1e-6:
            break
    else:
        if not (abs(dL) < 1e-8 and abs(dV) < 1e-8):
            return None
    rL, rV = math.exp(lL), math.exp(lV)
    if not (rL > rV * (1 + 1e-7)) or not _rising(fl, T, rL) or not _rising(fl, T, rV):
        return None
    return fl.pressure(T, rV), rL, rV


class EquilibriumLine:
    """The phase equilibrium of a type's equation along T, each point by
    Newton's method from the nearest one solved below it (the first from
    the equilibrium found without start values at 0.8 Tc, then downward too)."""

    def __init__(self, t):
        self.t, self.fl = t, t.fluid
        self.points = {}
        # From the program's saturated densities where they start Newton's
        # method (methanol's isotherm has a second loop at 0.8 Tc, between
        # the dilute gas and the liquid, where the scan of phase_equilibrium
        # stops), else from the scan.
        T0 = 0.8 * t.Tc
        _, rl, rv = program_saturated(t, T0)
        got = equilibrium_newton(self.fl, T0, rl, rv)
        self.points[T0] = got or phase_equilibrium(self.fl, T0)

    def at(self, T):
        if T in self.points:
            return self.points[T]
        start = min(self.points, key=lambda k: abs(k - T))
        # Steps no larger than a tenth of the distance to Tc (near it) or
        # 2 % of T (away from it), so that each Newton start lies close.
        path, x = [], start
        while abs(x - T) > 0:
            step = max(min(0.1 * (self.t.Tc - min(x, T)), 0.02 * x), 1e-12 * T)
            x = min(T, x + step) if T > x else max(T, x - step)
            path.append(x)
        P, rl, rv = self.points[start]
        for x in path:
            got = equilibrium_newton(self.fl, x, rl, rv)
            if got is None:
                got = self.scanned(x)
            if got is None:
                return None
            P, rl, rv = got
            self.points[x] = got
        return self.points[T]

    def scanned(self, T):
        """Within 0.1 % of Tc, where Newton's method from the nearest point
        can stall on the near-singular system: the equilibrium found without
        start values (none above the equation's own critical temperature)."""
        if T < 0.999 * self.t.Tc:
            return None
        try:
            P, rl, rv = phase_equilibrium(self.fl, T)
        except ValueError:
            return None
        if not (rl > rv * (1 + 1e-7)) or not _rising(self.fl, T, rl) or not _rising(self.fl, T, rv):
            return None
        # Refined by Newton's method from there.
        return equilibrium_newton(self.fl, T, rl, rv) or (P, rl, rv)


def saturation_errors(t, line, T):
    """The program's saturated states at T against the equation's phase
    equilibrium: (P relative, v' and v'' relative, h' and h'' as fractions of
    the latent heat), and the equilibrium (P, v', v'', latent heat)."""
    eq = line.at(T)
    if eq is None:
        return None
    P, rl, rv = eq
    fl = t.fluid
    Pp, pl, pv = program_saturated(t, T)
    hl, hv = _enthalpy_part(fl, T, rl, P), _enthalpy_part(fl, T, rv, P)
    L = hv - hl
    e = dict(P=Pp / P - 1, vL=rl / pl - 1, vV=rv / pv - 1,
             hL=(_enthalpy_part(fl, T, pl, Pp) - hl) / L, hV=(_enthalpy_part(fl, T, pv, Pp) - hv) / L)
    return e, (P, 1 / rl, 1 / rv, L)


def holds(e, phase=None):
    """Whether the saturated liquid ('L'), vapour ('V') or both hold."""
    phases = (phase,) if phase else ("L", "V")
    return all(abs(e["v" + p]) <= SAT_V and abs(e["h" + p]) <= SAT_H for p in phases)


def saturation_report(names):
    """Per type: the errors along the line (from Tmin, then towards Tc), and
    the temperatures between which its saturated states hold."""
    for t in saturating_types():
        if names and t.name not in names:
            continue
        line = EquilibriumLine(t)
        print(f"== {t.name} (Tc {t.Tc} K, states to {t.saturation_tmax} K)")
        print("   T K        T/Tc       P          v'         v''        h'/L       h''/L")
        temps = [t.Tmin + (0.9 * t.Tc - t.Tmin) * k / 10 for k in range(11)]
        temps += [t.Tc * (1 - 0.1 * 10 ** (-k / 4)) for k in range(1, 19)]
        for T in temps:
            r = saturation_errors(t, line, T)
            if r is None:
                print(f"   {T:<10.6g} {T / t.Tc:<10.6g} no equilibrium")
                continue
            e, _ = r
            mark = "" if holds(e) else ("  liquid holds" if holds(e, "L") else "  vapour holds" if holds(e, "V")
                                        else "  neither")
            print(f"   {T:<10.6g} {T / t.Tc:<10.6g} " + " ".join(f"{e[k]:<+10.3e}" for k in
                                                               ("P", "vL", "vV", "hL", "hV")) + mark)


def _interval(g, tol):
    """The qualities x in [0, 1] where |g(x)| <= tol, g monotone in x (a
    line, or a ratio of lines without a pole there): (low, high), or None."""
    g0, g1 = g(0.0), g(1.0)
    if g0 > g1:
        return _interval(lambda x: -g(x), tol)

    def cross(level):
        a, b = 0.0, 1.0
        for _ in range(80):
            m = 0.5 * (a + b)
            if g(m) < level:
                a = m
            else:
                b = m
        return 0.5 * (a + b)
    lo = 0.0 if g0 >= -tol else (cross(-tol) if g1 >= -tol else None)
    hi = 1.0 if g1 <= tol else (cross(tol) if g0 <= tol else None)
    if lo is None or hi is None or lo > hi:
        return None
    return lo, hi


def quality_band(t, line, T):
    """The qualities whose saturated or wet state at T holds: (low, high), or
    None. A wet state's v and h are the lever rule's between the program's
    saturated phases, judged against the equilibrium's mixture of the same
    quality: the error in h is linear in x, the relative error in v a ratio
    of lines, so each bound gives one interval."""
    if T >= t.saturation_tmax:
        return None
    r = saturation_errors(t, line, T)
    if r is None:
        return None
    e, (P, vl, vv, L) = r
    pl, pv = vl * (1 + e["vL"]), vv * (1 + e["vV"])
    v = _interval(lambda x: (pl + x * (pv - pl)) / (vl + x * (vv - vl)) - 1, SAT_V)
    h = _interval(lambda x: (1 - x) * e["hL"] + x * e["hV"], SAT_H)
    if v is None or h is None:
        return None
    lo, hi = max(v[0], h[0]), min(v[1], h[1])
    return (lo, hi) if lo <= hi else None


def saturation_rows(t, log=None):
    """The rows (T, lowest, highest quality that holds) of a type: from Tmin
    where a quality fails there, else from where one first fails; the last
    at the top of what holds. [] where every quality holds up to Tc."""
    line = EquilibriumLine(t)
    measured = {}

    def edges(T):
        T = round(T, 6)
        if T not in measured:
            b = quality_band(t, line, T)
            measured[T] = (1.0, 0.0) if b is None else b
        return measured[T]
    top = min(t.saturation_tmax, t.Tc)
    grid = [t.Tmin + (0.9 * t.Tc - t.Tmin) * k / 60 for k in range(61)]
    grid += [t.Tc * (1 - 0.1 * 10 ** (-k / 8)) for k in range(1, 49)]
    grid = sorted(set(round(T, 6) for T in grid if T < top))
    if all(edges(T) == (0.0, 1.0) for T in grid):
        return [], measured
    # The top: where the band of qualities that hold first closes on the
    # way up, bisected to 1e-6 K. Beyond it the ancillary equations have
    # left the equation's phases; a temperature further up where their two
    # errors happen to cancel (or where a start value's iteration has moved
    # to another branch) is no range.
    grid.append(round(top, 6))
    closed = next(k for k, T in enumerate(grid) if k > 0 and edges(T)[0] > edges(T)[1])
    a, b = grid[closed - 1], grid[closed]
    while b - a > 2e-6:
        m = round((a + b) / 2, 6)
        if m in (a, b):
            break
        if edges(m)[0] <= edges(m)[1]:
            a = m
        else:
            b = m
    top_row = a
    points = [T for T in grid if T <= top_row and edges(T)[0] <= edges(T)[1]]
    if top_row not in points:
        points.append(top_row)
    # From the first temperature where a quality fails (the one before it
    # holds every quality), or from Tmin.
    first = next(k for k, T in enumerate(points) if edges(T) != (0.0, 1.0))
    points = points[max(0, first - 1):]

    def departure(e0, e1, em):
        if em[0] > em[1] or e0[0] > e0[1] or e1[0] > e1[1]:
            return 1.0 if (e0[0] > e0[1]) != (em[0] > em[1]) or (e1[0] > e1[1]) != (em[0] > em[1]) else 0.0
        return max(abs((e0[0] + e1[0]) / 2 - em[0]), abs((e0[1] + e1[1]) / 2 - em[1]))
    rows = [(T, edges(T)) for T in points]
    i = 0
    while i + 1 < len(rows):
        (t0, e0), (t1, e1) = rows[i], rows[i + 1]
        if len(rows) < SAT_ROWS_CAP and t1 - t0 > 1e-7 * t.Tc:
            tm = round((t0 + t1) / 2, 6)
            em = edges(tm)
            if departure(e0, e1, em) > 0.005:
                rows.insert(i + 1, (tm, em))
                continue
        i += 1
    # Between two rows the lines must keep inside the measured edges: each
    # row's edges move inward by the most the lines beside it leave them
    # (at 49 points between rows), rounded inward to 1e-4.
    raise_low = [0.0] * len(rows)
    lower_high = [0.0] * len(rows)
    for k in range(len(rows) - 1):
        (t0, e0), (t1, e1) = rows[k], rows[k + 1]
        up = down = 0.0
        flat = e0 == e1 == (0.0, 1.0)
        n = 10 if flat else 50
        for j in range(1, n):
            f = j / n
            lo, hi = edges(t0 + f * (t1 - t0))
            if lo > hi:
                up = max(up, 1.0)
                continue
            up = max(up, lo - (e0[0] + f * (e1[0] - e0[0])))
            down = max(down, (e0[1] + f * (e1[1] - e0[1])) - hi)
        for i in (k, k + 1):
            raise_low[i] = max(raise_low[i], up)
            lower_high[i] = max(lower_high[i], down)
    out = []
    for k, (T, (lo, hi)) in enumerate(rows):
        if lo > hi:
            lo, hi = 1.0, 0.0
        lo = math.ceil(min(lo + raise_low[k], 1.0) * 1e4 - 1e-9) / 1e4
        hi = math.floor(max(hi - lower_high[k], 0.0) * 1e4 + 1e-9) / 1e4
        out.append((T, lo, hi))
    # Of a run of rows where every quality holds, its ends.
    every = [(lo, hi) == (0.0, 1.0) for _, lo, hi in out]
    out = [r for k, r in enumerate(out) if not (0 < k < len(out) - 1 and every[k - 1] and every[k] and every[k + 1])]
    return out, measured


# The rows the program reads of each type.
SAT_ROWS_CAP = 160


def rows_temperatures(rows, x, bottom):
    """The temperatures at which quality x holds by the rows, read as the
    program reads them (lines between rows; every quality below the first,
    none beyond the last): intervals."""
    held = []

    def add(a, b):
        if held and held[-1][1] >= a:
            held[-1] = (held[-1][0], max(held[-1][1], b))
        else:
            held.append((a, b))
    if not rows:
        return held
    if bottom < rows[0][0]:
        add(bottom, rows[0][0])
    for (ta, la, ha), (tb, lb, hb) in zip(rows, rows[1:]):
        t0, t1 = 0.0, 1.0
        for a, b, at_most in ((la, lb, True), (ha, hb, False)):
            ina, inb = (a <= x, b <= x) if at_most else (a >= x, b >= x)
            if ina and inb:
                continue
            if not ina and not inb:
                t0, t1 = 1.0, 0.0
                continue
            f = (x - a) / (b - a)
            if ina:
                t1 = min(t1, f)
            else:
                t0 = max(t0, f)
        if t0 <= t1:
            add(ta + (tb - ta) * t0, ta + (tb - ta) * t1)
    return held


def saturation_summary(t, rows):
    """Comment lines for the section: where the saturated liquid and vapour
    hold, and the errors just beyond each end."""
    line = EquilibriumLine(t)
    out = []
    for x, name in ((0.0, "saturated liquid"), (1.0, "saturated vapour"), (0.5, "two-phase state of quality 0.5")):
        held = rows_temperatures(rows, x, t.Tmin)
        text = " or ".join(f"{a:.3f} to {b:.3f} K" for a, b in held) or "nowhere"
        out.append(f"the {name} holds from {text}")
    # The errors where each saturated phase first fails, going up (and at
    # Tmin where it fails there).
    notes = []
    for phase, x in (("liquid", 0.0), ("vapour", 1.0)):
        held = rows_temperatures(rows, x, t.Tmin)
        points = []
        if held and held[0][0] > t.Tmin + 1e-9:
            points.append(t.Tmin)
        if held:
            points.append(held[0][1] + 0.2 * (min(t.saturation_tmax, t.Tc) - held[0][1]))
        for T in points:
            r = saturation_errors(t, line, T)
            if r is None:
                continue
            e, _ = r
            key = "L" if phase == "liquid" else "V"
            notes.append(f"{phase} at {T:.3f} K: P {100 * e['P']:+.2f} %, v {100 * e['v' + key]:+.2f} %, "
                         f"h {100 * e['h' + key]:+.2f} % of the latent heat")
    return out, notes


def saturation_range_section(names):
    """The section saturation_range of each type's data file, as the tool
    measures it (printed; the data files hold what it printed)."""
    for t in saturating_types():
        if names and t.name not in names:
            continue
        rows, _ = saturation_rows(t)
        print(f"== {t.name} ({t.file})")
        held, notes = saturation_summary(t, rows)
        for text in held + notes:
            print("#   " + text)
        for T, lo, hi in rows:
            print(f"{T:.6f}".rstrip("0").rstrip(".") + f"\t{lo:.4f}\t{hi:.4f}")
        sys.stdout.flush()


# The states of tests/helmholtz/saturation_range_test.cpp: the equation's
# phase equilibrium at T, and whether the program's state of quality x
# there holds by the criterion (its ancillary states as modelled above).
SATURATION_TEST_STATES = [
    ("n-pentane", 180.0, (0.0, 1.0)), ("n-pentane", 300.0, (0.5,)), ("n-pentane", 460.0, (0.0, 1.0)),
    ("Ammonia_ha", 403.0, (1.0,)), ("Ammonia_ha", 404.2, (0.0, 1.0)),
    ("R22_ha", 120.0, (0.0, 1.0)), ("Isopentane", 205.0, (0.0, 1.0)), ("Helium", 5.14, (0.0, 1.0)),
    ("Propane_ha", 368.5, (0.0, 0.5, 1.0)), ("Propane_ha", 369.5, (0.0,)),
    ("n-Butane", 424.0, (0.0, 1.0)), ("Isobutane", 407.0, (0.0, 1.0)),
    ("Steam_IAPWS", 647.09, (0.0, 0.6)), ("Nitrogen", 126.18, (0.3, 0.9)), ("CarbonDioxide", 304.12, (0.0, 0.5)),
]


def saturation_values():
    types = {t.name: t for t in saturating_types()}
    lines = {}
    for name, T, qualities in SATURATION_TEST_STATES:
        t = types[name]
        line = lines.setdefault(name, EquilibriumLine(t))
        e, (P, vl, vv, L) = saturation_errors(t, line, T)
        band = quality_band(t, line, T)
        verdicts = " ".join(f"x={x}: {'holds' if band and band[0] <= x <= band[1] else 'fails'}" for x in qualities)
        print(f"{name} T={T}: P {P:.12g} rhoL {1 / vl:.12g} rhoV {1 / vv:.12g} latent {L:.9g}; program: P {100 * e['P']:+.3f} %, "
              f"v' {100 * e['vL']:+.3f} %, v'' {100 * e['vV']:+.3f} %, h' {100 * e['hL']:+.3f} %, h'' {100 * e['hV']:+.3f} %; "
              + verdicts)


# Published saturated states the equilibrium solver is checked against:
# IAPWS-95 (Wagner and Pruss 2002, Table 8; the type's gas constant scales
# P by 1.0000087 and leaves the densities as they are) and carbon dioxide
# (Span and Wagner 1996, Table 34, at its triple point).
STEAM_R_RATIO = 8.3144 / 18.015268 / 0.46151805
PUBLISHED_SATURATION = [
    ("Steam_IAPWS", 275.0, 0.698451167 * STEAM_R_RATIO, 999.887406, 0.00550664919),
    ("Steam_IAPWS", 450.0, 932.203564 * STEAM_R_RATIO, 890.341250, 4.81200360),
    ("Steam_IAPWS", 625.0, 16908.2693 * STEAM_R_RATIO, 567.090385, 118.290280),
    ("CarbonDioxide", 216.592, 517.95, 1178.46, 13.761),
]


def saturation_check():
    types = {t.name: t for t in saturating_types()}
    for name, T, P, rl, rv in PUBLISHED_SATURATION:
        t = types[name]
        got = EquilibriumLine(t).at(T)
        print(f"{name} T={T}: P {got[0]:.9g} ({got[0] / P - 1:+.1e}), rho' {got[1]:.9g} ({got[1] / rl - 1:+.1e}), "
              f"rho'' {got[2]:.9g} ({got[2] / rv - 1:+.1e}) against the publication's {P:.9g}, {rl}, {rv}")


def main():
    ar = argon()
    print("Argon: viscosity (Pa s), conductivity (W/m-K), cp (kJ/kg-K), Prandtl at (T K, P kPa)")
    for T, P, start in [(90, 200, 1380), (150, 130000, 1000), (300, 340000, 1300), (700, 800000, 1200),
                        (300, 101.325, 1.6)]:
        rho = ar.density(T, P, start)
        mu = argon_transport(ARGON_VISCOSITY, T, rho / ar.M) * 1e-6
        k = argon_transport(ARGON_CONDUCTIVITY, T, rho / ar.M) / 1000
        cp = ar.cp(T, rho)
        print(f"  T={T} P={P}: rho {rho:.12g} mu {mu:.12g} k {k:.12g} cp {cp:.12g} Pr {mu * cp * 1000 / k:.12g}")
    c5 = pentane()
    rho = c5.density(465.003, 3150, 400)
    print(f"n-pentane T=465.003 P=3150: rho {rho:.12g} (rhoc {c5.rhoc:.9g}) cp {c5.cp(465.003, rho):.12g}")
    c3 = propane()
    print(f"Propane T=369.47 P=99000: rho {c3.density(369.47, 99000, 560):.12g}")
    w = Steam()
    print("Steam_IAPWS: viscosity (Pa s), conductivity (W/m-K), Prandtl at (T K, P kPa)")
    for T, P in [(273.15, 101.325), (423.15, 500000), (873.15, 350000), (1173.15, 300000), (647.3, 22100),
                 (398.15, 400000), (673.15, 150000), (1073.15, 100000), (1073.15, 100)]:
        rho, mu, k, cp = steam_transport(w, T, P)
        print(f"  T={T} P={P}: rho {rho:.12g} mu {mu:.12g} k {k:.12g} Pr {mu * cp * 1000 / k:.12g}")
    print("Steam_IAPWS Rankine cycle (8 MPa, 480 C; 8 kPa): " +
          " ".join(f"{k} {v:.12g}" for k, v in steam_rankine().items()))
    o2, o2_ideal = oxygen()
    for T, start in [(74, 1200), (90, 0.9)]:
        rho = o2.density(T, 20, start)
        h, s_ = enthalpy_entropy(o2, o2_ideal, T, rho)
        print(f"Oxygen T={T} P=20: rho {rho:.12g} h {h * o2.M:.12g} kJ/kmol s {s_ * o2.M:.12g} kJ/kmol-K")
    n2, cv0 = nitrogen()
    T, P = 63.2, 1000
    rho = n2.density(T, P, 867)
    cv = n2.Rs * (cv0(n2.Tc / T) - (n2.Tc / T) ** 2 * n2.res.derivatives(n2.Tc / T, rho / n2.rhoc)[4])
    print(f"Nitrogen T={T} P={P}: rho {rho:.12g} cp {n2.cp(T, rho):.12g} cv {cv:.12g} cp/cv {n2.cp(T, rho) / cv:.12g}")
    meoh = methanol()
    rho = meoh.density(513.89338, 8111.6035, 300)
    print(f"Methanol T=513.89338 P=8111.6035: rho {rho:.12g} v {1 / rho:.12g}")
    # Single-phase states beside the critical point, where a heat capacity
    # taken by differences stepped in the user's degree came out different
    # in each unit system: cp of the equation at the state's density.
    print("Near Tc: rho (kg/m3), cp (kJ/kg-K), conductivity (W/m-K) at (T K, P kPa)")
    for T, P, start in [(152, 5000, 300), (151, 4900, 250), (155, 5500, 400), (160, 4000, 150)]:
        rho = ar.density(T, P, start)
        k = argon_transport(ARGON_CONDUCTIVITY, T, rho / ar.M) / 1000
        print(f"  Argon T={T} P={P}: rho {rho:.12g} cp {ar.cp(T, rho):.12g} k {k:.12g}")
    # Saturated phases near Tc, where they hold (the liquid to 467.003 K, the
    # vapour to 456.23 K): cp of the equation at the densities of its own
    # phase equilibrium.
    for T, start in [(466.8, (300, 160)), (456.0, (370, 100))]:
        P, rhoL, rhoV = c5.saturation(T, *start)
        print(f"  n-pentane T={T} P={P:.12g}: rhoL {rhoL:.12g} cp {c5.cp(T, rhoL):.12g} rhoV {rhoV:.12g} "
              f"cp {c5.cp(T, rhoV):.12g}")
    # Saturated phases where the ancillary vapour density lies 10-11 % off
    # the equation's own: the equilibrium found without start values.
    meoh_cp = with_ideal_cp(methanol(), read_sections(os.path.join(DATA, "methanol_de_reuck_craven_1993.tsv"))["ideal"])
    for name, fluid, reduced in [("Helium", helium(), 0.99), ("Helium", helium(), 0.995), ("Neon", neon(), 0.995),
                                 ("Neon", neon(), 0.999), ("R23", r23(), 0.99999),
                                 ("Ammonia_ha", ammonia(), 0.9999), ("Ammonia_ha", ammonia(), 0.99999),
                                 ("n-pentane", c5, 0.98), ("Methanol", meoh_cp, 0.999)]:
        T = reduced * fluid.Tc
        P, rhoL, rhoV = phase_equilibrium(fluid, T)
        print(f"  {name} T={reduced} Tc={T:.12g} P={P:.12g}: rhoL {rhoL:.12g} cp {fluid.cp(T, rhoL):.12g} "
              f"rhoV {rhoV:.12g} cp {fluid.cp(T, rhoV):.12g}")
    for T, P in [(650, 22500), (660, 23000)]:
        rho, mu, k, cp = steam_transport(w, T, P)
        print(f"  Steam_IAPWS T={T} P={P}: rho {rho:.12g} cp {cp:.12g} k {k:.12g}")


if __name__ == "__main__":
    if sys.argv[1:2] == ["saturation"]:
        saturation_report(sys.argv[2:])
    elif sys.argv[1:2] == ["saturation-rows"]:
        saturation_range_section(sys.argv[2:])
    elif sys.argv[1:2] == ["saturation-values"]:
        saturation_values()
    elif sys.argv[1:2] == ["saturation-check"]:
        saturation_check()
    else:
        main()
