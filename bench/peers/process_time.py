#!/usr/bin/python3
"""Runs a program and prints one line: the words given before "--", the
program's wall time in ms, its processor time (user and system) in ms and
its peak resident memory in MB. Usage: process_time.py WORDS... -- PROGRAM
ARGUMENTS... The program's own output goes to /dev/null; a failure is said
on stderr and ends with its status."""
import os
import subprocess
import sys
import time


def main():
    split = sys.argv.index("--")
    words, command = sys.argv[1:split], sys.argv[split + 1:]
    start = time.perf_counter()
    child = subprocess.Popen(command, stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    wall = (time.perf_counter() - start) * 1000
    if os.waitstatus_to_exitcode(status) != 0:
        print(f"{' '.join(command)} failed: {status}", file=sys.stderr)
        sys.exit(1)
    cpu = (usage.ru_utime + usage.ru_stime) * 1000
    print(" ".join(words), f"{wall:.3f}", f"{cpu:.3f}", f"{usage.ru_maxrss / 1024:.1f}")


if __name__ == "__main__":
    main()
