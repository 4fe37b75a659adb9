#!/usr/bin/python3
"""The random block of the engine's benchmark (BM_RandomBlock: N equations,
each with its own unknown, 10 others chosen at random and one square), made
from the same numbers and the same texts, solved with SciPy: Newton's method
from the engine's guess 1 with a sparse finite-difference Jacobian (columns
grouped by the block's pattern) and a sparse direct solve; converged, as the
engine's test, when every residual is below 1E-6 of its equation's
right-hand side. Prints one line: unknowns, median solve time in ms, Newton
iterations, the first unknown, median processor time in ms."""
import sys

import numpy as np
from scipy.sparse import csr_matrix

from peer_runs import newton, time_solves

MASK = (1 << 64) - 1


class Numbers:
    """splitmix64, as the engine's benchmark draws them."""

    def __init__(self, seed):
        self.s = seed

    def next(self):
        self.s = (self.s + 0x9E3779B97F4A7C15) & MASK
        z = self.s
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & MASK
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & MASK
        return z ^ (z >> 31)

    def below(self, n):
        return self.next() % n

    def uniform(self, a, b):
        return a + (b - a) * float(self.next() >> 11) * 2.0 ** -53


def block(n):
    """The coefficients as the equation text writes them: per row the linear
    terms (column, coefficient), the squared unknown and the right-hand side."""
    r = Numbers(424242)
    solution = [0.0] * (n + 1)
    for i in range(1, n + 1):
        solution[i] = r.uniform(0.5, 3)
    rows, cols, coefs, squares, rhs = [], [], [], [], []
    for i in range(1, n + 1):
        a = r.uniform(4, 8) * 11
        rows.append(i - 1)
        cols.append(i - 1)
        coefs.append(float("%.8g" % a))
        value = a * solution[i]
        for _ in range(10):
            j = 1 + r.below(n)
            if j == i:
                j = j % n + 1
            c = r.uniform(-1, 1)
            rows.append(i - 1)
            cols.append(j - 1)
            coefs.append(float("%.8g" % c))
            value += c * solution[j]
        j = 1 + r.below(n)
        squares.append(j - 1)
        value += 0.1 * solution[j] * solution[j]
        rhs.append(float("%.17g" % value))
    linear = csr_matrix((coefs, (rows, cols)), shape=(n, n))  # repeated columns add up
    return linear, np.array(squares), np.array(rhs)


def solve(n):
    linear, squares, rhs = block(n)
    pattern = (linear + csr_matrix((np.ones(n), (np.arange(n), squares)), shape=(n, n))).astype(bool).astype(float)

    def residual(x):
        return linear @ x + 0.1 * x[squares] ** 2 - rhs

    return newton(residual, lambda x: np.abs(rhs), pattern, np.ones(n))


def main():
    n = int(sys.argv[1]) if len(sys.argv) > 1 else 800
    repeats = int(sys.argv[2]) if len(sys.argv) > 2 else 7
    wall, cpu, (x, iterations) = time_solves(lambda: solve(n), repeats)
    print(f"scipy block {n} {wall:.3f} {iterations} {x[0]:.10g} {cpu:.3f}")


if __name__ == "__main__":
    main()
