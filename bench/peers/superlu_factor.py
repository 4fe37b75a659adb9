#!/usr/bin/python3
"""SuperLU's factorisation of the grid's Jacobian at the solution of the
grid benchmarks (bench/peers/grid_scipy.py: the same equations; SciPy's
splu, its columns ordered by COLAMD), timed again and again: prints one
line, "superlu plate N" or "superlu cube N", the median factorisation time
in ms, its processor time in ms, the multiply-adds of the factorisation (for
each step, the entries below the pivot times those right of it, from the
factors) and the processor time per multiply-add in ns. Arguments:
dimensions, nodes per side, factorisations."""
import statistics
import sys
import time

import numpy as np
from scipy.optimize._numdiff import approx_derivative
from scipy.sparse.linalg import splu

from grid_scipy import grid
from peer_runs import newton


def main():
    dimensions = int(sys.argv[1]) if len(sys.argv) > 1 else 2
    n = int(sys.argv[2]) if len(sys.argv) > 2 else 100
    repeats = int(sys.argv[3]) if len(sys.argv) > 3 else 7
    residual, pattern = grid(dimensions, n)
    t, _ = newton(residual, lambda v: np.ones_like(v), pattern, np.full(n ** dimensions, 1.0))
    jacobian = approx_derivative(residual, t, f0=residual(t), sparsity=pattern, method="2-point").tocsc()
    wall, cpu = [], []
    lu = None
    for _ in range(repeats):
        start, cpu_start = time.perf_counter(), time.process_time()
        lu = splu(jacobian)
        wall.append((time.perf_counter() - start) * 1000)
        cpu.append((time.process_time() - cpu_start) * 1000)
    below = np.diff(lu.L.tocsc().indptr).astype(np.int64) - 1
    right = np.diff(lu.U.tocsr().indptr).astype(np.int64) - 1
    multiply_adds = int(np.sum(below * right))
    name = "plate" if dimensions == 2 else "cube"
    cpu_ms = statistics.median(cpu)
    print(f"superlu {name} {n} {statistics.median(wall):.3f} {cpu_ms:.3f} {multiply_adds} {cpu_ms * 1e6 / multiply_adds:.3f}")


if __name__ == "__main__":
    main()
