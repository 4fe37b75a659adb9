#!/usr/bin/python3
"""The pin fin of the engine's benchmark, solved with SciPy: Newton's method
with a sparse finite-difference Jacobian (coloured by its tridiagonal
pattern, so each Jacobian costs three residual sweeps) and a sparse direct
solve; converged, as the engine's test, when every residual is below 1E-6
of its equation's right-hand side. Prints
one line: nodes, median solve time in ms, Newton iterations, the tip value,
median processor time in ms."""
import sys

import numpy as np
from scipy.sparse import diags

from peer_runs import newton, time_solves


def fin(n):
    dx = 0.1 / (n - 1)
    dx2 = float(f"{dx * dx:.10g}")
    m2 = float(f"{4 * 25.0 / (200 * 0.005):.10g}")
    rad = float(f"{4 * 0.8 * 5.67e-8 / (200 * 0.005):.10g}")

    def residual(t):  # unknowns T_2 .. T_n; T_1 = 400
        full = np.concatenate(([400.0], t))
        r = np.empty_like(t)
        r[:-1] = (full[:-2] - 2 * full[1:-1] + full[2:]) / dx2
        r[-1] = 2 * (full[-2] - full[-1]) / dx2
        return r - m2 * (t - 300) - rad * (t ** 4 - 8.1e9)

    def scale(t):  # the right-hand side, as the engine scales its residuals
        return m2 * (t - 300) + rad * (t ** 4 - 8.1e9)

    m = n - 1
    pattern = diags([1, 1, 1], [-1, 0, 1], shape=(m, m), format="csr")
    return residual, scale, pattern, m


def solve(n):
    residual, scale, pattern, m = fin(n)
    return newton(residual, scale, pattern, np.full(m, 350.0))


def main():
    n = int(sys.argv[1]) if len(sys.argv) > 1 else 9998
    repeats = int(sys.argv[2]) if len(sys.argv) > 2 else 7
    wall, cpu, (t, iterations) = time_solves(lambda: solve(n), repeats)
    print(f"scipy fin {n} {wall:.3f} {iterations} {t[-1]:.10g} {cpu:.3f}")


if __name__ == "__main__":
    main()
