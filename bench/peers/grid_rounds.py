#!/usr/bin/python3
"""Prints the figures of the grids (the plate in its four term orders and
the cube, all from a guess of 1 K) from rounds in which the engine's
benchmarks and the peers ran alternately on one processor, beside SciPy,
KINSOL with KLU and SciPy's SuperLU, with the aims:

- the whole process (kav_fixtures, BM_GridProcess) beside SciPy's solve of
  the same equations: at most 2x for the plate of 100 x 100 in every term
  order and the cubes, at most 1.2x for the plate of 50 x 50 (the worst term
  order counts); beside SciPy's whole process too (no aim);
- the peak memory of the process: under 150 MB for the plate of 100 x 100,
  under twice SciPy's process's for the cubes;
- the first factorisation (the first of a solve, BM_PlateOrder and BM_Cube)
  at most twice a steady one (BM_GridFactor on the kept steps): in the
  benchmark's first solve, which makes its memory (fresh pages cost several
  milliseconds a megabyte on a virtual machine), and in a later one on
  memory made before;
- a steady factorisation's processor time per multiply-add at most twice
  SuperLU's (superlu_factor.py).

Every figure is the median of the rounds, its spread (lowest and highest)
in brackets, in processor time (ms) unless said; ratios are taken within
each round. Argument: the folder holding round-N-grid-solve.json,
round-N-grid-process.json and round-N-grid-peers.txt."""
import glob
import os
import re
import statistics
import sys

from report import load as benchmarks

ORDERS = ["WENS", "NSWE", "EWSN", "SNEW"]
CASES = [("plate", 50, o) for o in range(4)] + [("plate", 100, o) for o in range(4)] + [("cube", 12, 0), ("cube", 20, 0)]


def peers(path):
    """(program, shape, n) -> numbers after those words, from a peers file."""
    out = {}
    try:
        with open(path) as f:
            for line in f:
                p = line.split()
                if len(p) >= 4:
                    out[(p[0], p[1], p[2])] = [float(v) for v in p[3:]]
    except (OSError, ValueError):
        pass
    return out


def find(bench, prefix):
    for name, b in bench.items():
        if name.startswith(prefix):
            return b
    return None


def label(case):
    shape, n, order = case
    return f"plate {n} {ORDERS[order]}" if shape == "plate" else f"cube {n}"


def spread(values, digits=2):
    values = [v for v in values if v is not None]
    if not values:
        return "-"
    f = f"{{:.{digits}f}}"
    return f"{f.format(statistics.median(values))} [{f.format(min(values))} .. {f.format(max(values))}]"


def median(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def main():
    folder = sys.argv[1]
    numbers = sorted(int(m.group(1)) for path in glob.glob(os.path.join(folder, "round-*-grid-peers.txt"))
                     if (m := re.search(r"round-(\d+)-grid-peers\.txt$", path)))
    figures = {}  # (case, what) -> values by round

    def add(case, what, value):
        figures.setdefault((case, what), []).append(value)

    for n in numbers:
        solve = benchmarks(os.path.join(folder, f"round-{n}-grid-solve.json"))
        process = benchmarks(os.path.join(folder, f"round-{n}-grid-process.json"))
        peer = peers(os.path.join(folder, f"round-{n}-grid-peers.txt"))
        for case in CASES:
            shape, size, order = case
            dims = 2 if shape == "plate" else 3
            proc = find(process, f"BM_GridProcess/{dims}/{size}/{order}/1/")
            run = find(solve, f"BM_PlateOrder/{size}/{order}/" if shape == "plate" else f"BM_Cube/{size}/")
            steady = find(solve, f"BM_GridFactor/{dims}/{size}/0/") if order == (1 if shape == "plate" else 0) else None
            search = find(solve, f"BM_GridFactor/{dims}/{size}/1/") if steady else None
            scipy = peer.get(("scipy", shape, str(size)))
            scipy_process = peer.get(("scipy-process", shape, str(size)))
            kinsol = peer.get(("kinsol", shape, str(size)))
            superlu = peer.get(("superlu", shape, str(size)))
            process_cpu = proc.get("process_cpu_ms") if proc else None
            solve_cpu = run.get("solve_cpu_ms") if run else None
            scipy_cpu = scipy[-1] if scipy else None
            add(case, "process", process_cpu)
            add(case, "peak", proc.get("peak_rss_mb") if proc else None)
            add(case, "solve", solve_cpu)
            add(case, "iterations", run.get("newton_iterations") if run else None)
            add(case, "fill", run.get("lu_fill_in") if run else None)
            add(case, "madds", run.get("lu_multiply_adds") if run else None)
            add(case, "first", run.get("lu_first_cpu_ms") if run else None)
            add(case, "first warm", run.get("lu_first_warm_cpu_ms") if run else None)
            add(case, "scipy", scipy_cpu)
            add(case, "scipy iterations", scipy[1] if scipy else None)
            add(case, "scipy process", scipy_process[1] if scipy_process else None)
            add(case, "scipy peak", scipy_process[2] if scipy_process else None)
            add(case, "kinsol", kinsol[-1] if kinsol else None)
            add(case, "process / scipy", process_cpu / scipy_cpu if process_cpu and scipy_cpu else None)
            add(case, "process / scipy process",
                process_cpu / scipy_process[1] if process_cpu and scipy_process else None)
            add(case, "solve / scipy", solve_cpu / scipy_cpu if solve_cpu and scipy_cpu else None)
            add(case, "solve / kinsol", solve_cpu / kinsol[-1] if solve_cpu and kinsol else None)
            if steady:
                st, se = steady.get("factor_cpu_ms"), search.get("factor_cpu_ms") if search else None
                add(case, "steady", st)
                add(case, "search", se)
                add(case, "steady ns", steady.get("ns_per_multiply_add"))
                add(case, "search ns", search.get("ns_per_multiply_add") if search else None)
                add(case, "first / steady", run.get("lu_first_cpu_ms") / st if run and st else None)
                add(case, "first / search", run.get("lu_first_cpu_ms") / se if run and se else None)
                add(case, "first warm / steady", run.get("lu_first_warm_cpu_ms") / st if run and st else None)
                if superlu:
                    add(case, "superlu ns", superlu[-1])
                    add(case, "superlu madds", superlu[2])
                    add(case, "steady ns / superlu", steady.get("ns_per_multiply_add") / superlu[-1])

    def get(case, what):
        return figures.get((case, what), [])

    print()
    print(f"Grids from a guess of 1 K: {len(numbers)} alternated rounds, processor ms, median [lowest .. highest]")
    rows = []
    for case in CASES:
        rows.append((label(case), spread(get(case, "process"), 0), spread(get(case, "solve"), 0),
                     spread(get(case, "scipy"), 0), spread(get(case, "scipy process"), 0), spread(get(case, "kinsol"), 0),
                     spread(get(case, "process / scipy")), spread(get(case, "process / scipy process")),
                     spread(get(case, "solve / scipy")), spread(get(case, "peak"), 1), spread(get(case, "scipy peak"), 1),
                     f"{median(get(case, 'iterations')) or 0:.0f}/{median(get(case, 'scipy iterations')) or 0:.0f}",
                     f"{(median(get(case, 'fill')) or 0) / 1e3:.0f}k",
                     f"{(median(get(case, 'madds')) or 0) / 1e6:.1f}M"))
    heads = ("grid", "process", "Solve", "SciPy solve", "SciPy process", "KINSOL/KLU", "process/SciPy",
             "process/SciPy process", "Solve/SciPy", "peak MB", "SciPy peak MB", "Newton", "fill-in", "multiply-adds")
    widths = [max(len(h), *(len(r[i]) for r in rows)) for i, h in enumerate(heads)]
    print("  ".join(h.ljust(w) for h, w in zip(heads, widths)))
    for r in rows:
        print("  ".join(v.ljust(w) for v, w in zip(r, widths)))

    print()
    print("Factorisations (BM_GridFactor: the plate in the NSWE order, the cube), processor ms:")
    for case in CASES:
        if not get(case, "steady"):
            continue
        print(f"  {label(case)}: steady {spread(get(case, 'steady'), 1)}, searched {spread(get(case, 'search'), 1)}, "
              f"first of the solve {spread(get(case, 'first'), 1)} (on memory made before "
              f"{spread(get(case, 'first warm'), 1)}); ns per multiply-add steady "
              f"{spread(get(case, 'steady ns'))}, searched {spread(get(case, 'search ns'))}, SuperLU "
              f"{spread(get(case, 'superlu ns'))} ({(median(get(case, 'superlu madds')) or 0) / 1e6:.1f}M multiply-adds)")

    print()
    print("Aims (median of the rounds; the worst term order):")

    def verdict(what, values, aim, met):
        m = median(values)
        print(f"  {what}: {'-' if m is None else f'{m:.2f}'} ({aim}) {'-' if m is None else 'met' if met(m) else 'NOT MET'}")

    def worst(size, what):
        candidates = [(median(get(("plate", size, o), what)), o) for o in range(4)]
        candidates = [(v, o) for v, o in candidates if v is not None]
        return max(candidates) if candidates else (None, 0)

    for size, aim in ((100, 2), (50, 1.2)):
        value, order = worst(size, "process / scipy")
        verdict(f"plate {size} process / SciPy's solve, worst order {ORDERS[order]}",
                get(("plate", size, order), "process / scipy"), f"<= {aim}", lambda v, a=aim: v <= a)
    for size in (12, 20):
        verdict(f"cube {size} process / SciPy's solve", get(("cube", size, 0), "process / scipy"), "<= 2", lambda v: v <= 2)
    value, order = worst(100, "peak")
    verdict(f"plate 100 peak MB, worst order {ORDERS[order]}", get(("plate", 100, order), "peak"), "< 150", lambda v: v < 150)
    for size in (12, 20):
        ratios = [p / s for p, s in zip(get(("cube", size, 0), "peak"), get(("cube", size, 0), "scipy peak")) if p and s]
        verdict(f"cube {size} peak / SciPy's peak", ratios, "< 2", lambda v: v < 2)
    for case in CASES:
        if get(case, "steady"):
            verdict(f"{label(case)} first factorisation / steady", get(case, "first / steady"), "<= 2", lambda v: v <= 2)
            verdict(f"{label(case)} first factorisation on memory made before / steady", get(case, "first warm / steady"),
                    "<= 2", lambda v: v <= 2)
            verdict(f"{label(case)} first factorisation / searched", get(case, "first / search"), "(no aim)", lambda v: True)
            verdict(f"{label(case)} steady ns per multiply-add / SuperLU's", get(case, "steady ns / superlu"), "<= 2",
                    lambda v: v <= 2)


if __name__ == "__main__":
    main()
