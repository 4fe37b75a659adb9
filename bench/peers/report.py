#!/usr/bin/python3
"""Prints the engine's benchmark figures beside the peers' and the aims.
Arguments: the folder of the benchmarks' Google Benchmark JSON files, the
peers' output lines (a file), and the JSON of the fin run alone (for its peak
memory). The machine's load average is printed with the figures: wall times
taken on a busy machine are longer than on an idle one."""
import glob
import json
import os
import sys


def load(path):
    try:
        with open(path) as f:
            data = json.load(f)
    except (OSError, ValueError):
        return {}
    return {b["name"]: b for b in data.get("benchmarks", []) if b.get("run_type", "iteration") == "iteration"}


def main():
    folder = sys.argv[1]
    if os.path.isfile(folder):  # the older form: the solve benchmark's JSON alone
        folder = os.path.dirname(folder)
    engine = {}
    for path in sorted(glob.glob(os.path.join(folder, "kav_bench_*.json"))):
        engine.update(load(path))
    peers = {}
    with open(sys.argv[2]) as f:
        for line in f:
            p = line.split()
            if len(p) >= 4:
                peers[(p[0], p[2])] = float(p[3])
    alone = load(sys.argv[3]) if len(sys.argv) > 3 else {}

    def figure(name, counter):
        b = engine.get(name)
        return b[counter] if b and counter in b else None

    rows = []

    def row(what, value, aim, verdict):
        rows.append((what, "-" if value is None else f"{value:.3f}", aim, verdict))

    def limit(what, value, most):
        row(what, value, f"< {most:g}", "-" if value is None else ("met" if value < most else "NOT MET"))

    def at_least(what, value, least):
        row(what, value, f">= {least:g}", "-" if value is None else ("met" if value >= least else "NOT MET"))

    solve = figure("BM_Fin/9998/iterations:5", "solve_ms")
    newton = figure("BM_FinNewton/9998/iterations:5", "newton_ms")
    scipy = peers.get(("scipy", "9998"))
    kinsol = peers.get(("kinsol", "9998"))
    row("fin 9998 Solve command ms (after a Check)", solve, "", "")
    row("fin 9998 Newton ms (blocks alone)", newton, "", "")
    if scipy is not None:
        row("  SciPy (Newton, coloured sparse Jacobian) ms", scipy, "", "")
        if solve:
            at_least("  Solve command: times faster than SciPy", scipy / solve, 2)
    if kinsol is not None:
        row("  KINSOL (banded Jacobian) ms", kinsol, "", "")
        if newton:
            row("  Newton: times KINSOL's time", newton / kinsol, "<= 3", "met" if newton / kinsol <= 3 else "NOT MET")
    limit("fin 9998 text to answer ms (running program)", figure("BM_FinTextToAnswer/9998/iterations:5", "text_to_answer_ms"), 60)
    process = engine.get("BM_FixtureProcess/iterations:7")
    if process:
        row("fin 9998 whole process ms (kav_fixtures)", process.get("fin_ms"), "", "")
        row("  trivial problem's process ms", process.get("trivial_ms"), "", "")
        limit("  fin beyond the trivial problem ms", process.get("fin_beyond_trivial_ms"), 120)
    compile_small = figure("BM_Fin/1000/iterations:5", "compile_ms")
    compile_large = figure("BM_Fin/9998/iterations:5", "compile_ms")
    limit("fin 9998 Check ms", compile_large, 25)
    if compile_small and compile_large:
        limit("  Check time 9998 / 1000", compile_large / compile_small, 11)
    for order in ("Forward", "Reversed", "Shuffled"):
        small = figure(f"BM_Chain{order}/1000/iterations:5", "solve_ms")
        large = figure(f"BM_Chain{order}/10000/iterations:5", "solve_ms")
        limit(f"chain {order.lower()} 10000 solve ms", large, 20)
        if small and large:
            limit("  solve time 10000 / 1000", large / small, 11)
    limit("block of 200, 10 couplings, solve ms", figure("BM_RandomBlock/200/iterations:3", "solve_ms"), 25)
    limit("block of 800, 10 couplings, solve ms", figure("BM_RandomBlock/800/iterations:3", "solve_ms"), 1000)
    small_blocks = figure("BM_SmallBlocks/500/iterations:5", "solve_ms")
    large_blocks = figure("BM_SmallBlocks/5000/iterations:5", "solve_ms")
    row("500 blocks of 2 solve ms", small_blocks, "", "")
    row("5000 blocks of 2 solve ms", large_blocks, "", "")
    if small_blocks and large_blocks:
        limit("  solve time 5000 / 500 blocks", large_blocks / small_blocks, 11)
    limit("Solve Table 1000 runs x 50 equations ms",
          figure("BM_SolveTableFin/iterations:3", "command_ms"), 200)
    blocking = engine.get("BM_BlockingFin/10000/iterations:5")
    limit("blocking 10000 equations ms", blocking["real_time"] if blocking else None, 3)
    peak = next((b.get("peak_rss_mb") for b in alone.values()), None)
    limit("fin 9998 peak memory MB (benchmark process)", peak, 25)
    if process:
        limit("fin 9998 peak memory MB (kav_fixtures process)", process.get("fin_peak_rss_mb"), 25)

    width = max(len(r[0]) for r in rows)
    print()
    try:
        print("load average (1, 5, 15 min): %.2f %.2f %.2f on %d cores" % (*os.getloadavg(), os.cpu_count()))
    except OSError:
        pass
    print(f"{'figure':<{width}}  {'value':>10}  {'aim':>6}  verdict")
    for what, value, aim, verdict in rows:
        print(f"{what:<{width}}  {value:>10}  {aim:>6}  {verdict}")


if __name__ == "__main__":
    main()
