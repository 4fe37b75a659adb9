"""What the SciPy peers share: Newton's method with a sparse finite-difference
Jacobian (columns grouped by the pattern) and a sparse direct solve, and the
timing of repeated solves."""
import statistics
import time

import numpy as np
from scipy.optimize._numdiff import approx_derivative
from scipy.sparse.linalg import spsolve


def newton(residual, scale, pattern, x, most=50):
    """Newton iterations from x until every residual is below 1E-6 of its
    scale(x) (as the engine's test); returns x and the iterations."""
    r = residual(x)
    iterations = 0
    while iterations < most:
        iterations += 1
        jac = approx_derivative(residual, x, f0=r, sparsity=pattern, method="2-point")
        x = x - spsolve(jac.tocsc(), r)
        r = residual(x)
        if np.max(np.abs(r / scale(x))) < 1e-6:
            break
    return x, iterations


def time_solves(solve, repeats):
    """Runs solve() repeats times; returns the median wall time in ms, the
    median processor time in ms and the last run's result."""
    times = []
    cpu = []
    result = None
    for _ in range(repeats):
        start = time.perf_counter()
        cpu_start = time.process_time()
        result = solve()
        times.append((time.perf_counter() - start) * 1000)
        cpu.append((time.process_time() - cpu_start) * 1000)
    return statistics.median(times), statistics.median(cpu), result
