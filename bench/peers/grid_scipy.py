#!/usr/bin/python3
"""The plate and the cube of the engine's grid benchmarks (BM_PlateOrder: N x N
nodes on a five-point stencil; BM_Cube: N x N x N nodes on a seven-point
stencil; radiation at every node, the west edge or face at 500 K and the
others at 300 K), solved with SciPy: Newton's method from a guess of the same
temperature at every node, with a sparse finite-difference Jacobian (columns
grouped by the stencil's pattern) and a sparse direct solve (SuperLU, its
columns ordered by COLAMD); converged, as the engine's test of an equation
whose right-hand side is 0, when every residual is below 1E-6. The order in
which the engine's text writes the neighbours does not change these
equations. Prints one line: "scipy plate N" or "scipy cube N", the median
solve time in ms, Newton iterations, the temperature of the middle node and
the median processor time in ms. Arguments: dimensions (2 or 3), nodes per
side, repeats, guess (K)."""
import sys

import numpy as np
from scipy.sparse import diags, kron, identity

from peer_runs import newton, time_solves


def grid(dimensions, n):
    dx = 0.5 / (n + 1)
    c = float(f"{2 * 0.9 * 5.67e-8 * dx * dx / (15 * 0.002):.10g}")
    shape = (n,) * dimensions  # [k, j, i]: i west to east, the last axis
    edges = np.zeros(shape)
    for axis in range(dimensions):
        low = [slice(None)] * dimensions
        high = [slice(None)] * dimensions
        low[axis] = 0
        high[axis] = -1
        # West (the first node along i) sees 500 K; every other outside neighbour 300 K.
        edges[tuple(low)] += 500 if axis == dimensions - 1 else 300
        edges[tuple(high)] += 300
    edges = edges.ravel()
    centre = 2 * dimensions

    def residual(t):
        g = t.reshape(shape)
        s = np.zeros_like(g)
        for axis in range(dimensions):
            a = [slice(None)] * dimensions
            b = [slice(None)] * dimensions
            a[axis] = slice(1, None)
            b[axis] = slice(None, -1)
            s[tuple(a)] += g[tuple(b)]
            s[tuple(b)] += g[tuple(a)]
        return s.ravel() + edges - centre * t - c * (t ** 4 - 8.1e9)

    line = diags([1, 1, 1], [-1, 0, 1], shape=(n, n))
    one = identity(n)
    if dimensions == 2:
        pattern = kron(one, line) + kron(line, one)
    else:
        pattern = kron(kron(one, one), line) + kron(kron(one, line), one) + kron(kron(line, one), one)
    pattern = pattern.tocsr()
    pattern.data[:] = 1.0
    return residual, pattern


def main():
    dimensions = int(sys.argv[1]) if len(sys.argv) > 1 else 2
    n = int(sys.argv[2]) if len(sys.argv) > 2 else 100
    repeats = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    guess = float(sys.argv[4]) if len(sys.argv) > 4 else 1.0
    residual, pattern = grid(dimensions, n)
    size = n ** dimensions

    def solve():
        return newton(residual, lambda t: np.ones_like(t), pattern, np.full(size, guess))

    wall, cpu, (t, iterations) = time_solves(solve, repeats)
    name = "plate" if dimensions == 2 else "cube"
    middle = sum((n // 2) * n ** axis for axis in range(dimensions))
    print(f"scipy {name} {n} {wall:.3f} {iterations} {t[middle]:.10g} {cpu:.3f}")


if __name__ == "__main__":
    main()
