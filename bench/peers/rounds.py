#!/usr/bin/python3
"""Prints the ratios of the speed aims from rounds of benchmarks in which the
engine and its peers ran alternately on one processor: Newton of the fin
beside KINSOL's solve (printed, with no aim), the fin's whole fixture-runner
process (less a trivial problem's) beside SciPy's solve of the fin, the
Solve command on the random block of 800 unknowns beside SciPy's sparse
solve of it, the 100 x 100 plate's Solve beside SciPy's and its growth from
50 x 50 beside SciPy's growth, and the fin's process without large pages
beside the same with them. For each: the ratio of every round, their median
and their spread (lowest and highest), and the aim. Argument: the folder holding round-N-solve.json,
round-N-process.json and round-N-peers.txt for N = 1, 2, ..."""
import glob
import os
import re
import statistics
import sys

from report import load as benchmarks




def peers(path):
    out = {}
    try:
        with open(path) as f:
            for line in f:
                p = line.split()
                if len(p) >= 4:
                    out[(p[0], p[1], p[2])] = float(p[3])
                if len(p) >= 6:  # processor time, printed last
                    out[(p[0], p[1], p[2], "cpu")] = float(p[-1])
    except OSError:
        pass
    return out


def counter(bench, name, key):
    b = bench.get(name)
    return b.get(key) if b else None


def main():
    folder = sys.argv[1]
    numbers = sorted(int(m.group(1)) for path in glob.glob(os.path.join(folder, "round-*-peers.txt"))
                     if (m := re.search(r"round-(\d+)-peers\.txt$", path)))
    aims = [
        ("Newton of the fin / KINSOL", "", None),
        ("fin process beyond a trivial one / SciPy fin", "< 1", lambda r: r < 1),
        ("block of 800 Solve / SciPy block", "<= 2", lambda r: r <= 2),
        ("plate 100 Solve / SciPy plate 100", "<= 2", lambda r: r <= 2),
        ("plate growth 100/50 / SciPy's growth", "<= 1", lambda r: r <= 1),
        ("fin process without large pages / with", "<= 1.3", lambda r: r <= 1.3),
        # The same in processor time, which a loaded machine disturbs far less.
        ("  processor time: plate 100 / SciPy", "<= 2", lambda r: r <= 2),
        ("  processor time: plate growth / SciPy's", "<= 1", lambda r: r <= 1),
        ("  processor time: fin without large pages / with", "<= 1.3", lambda r: r <= 1.3),
    ]
    ratios = [[] for _ in aims]
    rows = []
    for n in numbers:
        solve = benchmarks(os.path.join(folder, f"round-{n}-solve.json"))
        process = benchmarks(os.path.join(folder, f"round-{n}-process.json"))
        peer = peers(os.path.join(folder, f"round-{n}-peers.txt"))
        newton = counter(solve, "BM_FinNewton/9998/iterations:5", "newton_ms")
        block = counter(solve, "BM_RandomBlock/800/iterations:3", "solve_ms")
        beyond = counter(process, "BM_FixtureProcess/iterations:7", "fin_beyond_trivial_ms")
        kinsol = peer.get(("kinsol", "fin", "9998"))
        scipy_fin = peer.get(("scipy", "fin", "9998"))
        scipy_block = peer.get(("scipy", "block", "800"))
        plate50 = counter(solve, "BM_Plate/50/iterations:3", "solve_ms")
        plate100 = counter(solve, "BM_Plate/100/iterations:3", "solve_ms")
        scipy50 = peer.get(("scipy", "plate", "50"))
        scipy100 = peer.get(("scipy", "plate", "100"))
        small_pages = counter(process, "BM_FixtureProcess/iterations:7", "fin_small_pages_ratio")
        values = [newton / kinsol if newton and kinsol else None,
                  beyond / scipy_fin if beyond and scipy_fin else None,
                  block / scipy_block if block and scipy_block else None,
                  plate100 / scipy100 if plate100 and scipy100 else None,
                  (plate100 / plate50) / (scipy100 / scipy50) if plate50 and plate100 and scipy50 and scipy100 else None,
                  small_pages]
        cpu50 = counter(solve, "BM_Plate/50/iterations:3", "solve_cpu_ms")
        cpu100 = counter(solve, "BM_Plate/100/iterations:3", "solve_cpu_ms")
        scipy50_cpu = peer.get(("scipy", "plate", "50", "cpu"))
        scipy100_cpu = peer.get(("scipy", "plate", "100", "cpu"))
        values += [cpu100 / scipy100_cpu if cpu100 and scipy100_cpu else None,
                   (cpu100 / cpu50) / (scipy100_cpu / scipy50_cpu) if cpu50 and cpu100 and scipy50_cpu and scipy100_cpu else None,
                   counter(process, "BM_FixtureProcess/iterations:7", "fin_small_pages_cpu_ratio")]
        for k, v in enumerate(values):
            if v is not None:
                ratios[k].append(v)
        rows.append((n, newton, kinsol, beyond, scipy_fin, block, scipy_block, plate50, plate100, scipy50, scipy100))

    def ms(v):
        return "-" if v is None else f"{v:.2f}"

    print()
    print(f"{len(numbers)} alternated rounds (ms): round, fin Newton, KINSOL, fin process beyond trivial, "
          "SciPy fin, block of 800 Solve, SciPy block, plate 50 and 100 Solve, SciPy plate 50 and 100")
    for row in rows:
        print("  " + "  ".join(ms(v) if i else str(v) for i, v in enumerate(row)))
    width = max(len(a[0]) for a in aims)
    print(f"{'ratio':<{width}}  {'median':>7}  {'lowest':>7}  {'highest':>7}  {'aim':>6}  verdict (median)")
    for (what, aim, met), values in zip(aims, ratios):
        if not values:
            print(f"{what:<{width}}  {'-':>7}  {'-':>7}  {'-':>7}  {aim:>6}  -")
            continue
        median = statistics.median(values)
        verdict = "(no aim)" if met is None else "met" if met(median) else "NOT MET"
        print(f"{what:<{width}}  {median:7.2f}  {min(values):7.2f}  {max(values):7.2f}  {aim:>6}  {verdict}")


if __name__ == "__main__":
    main()
