#!/usr/bin/python3
"""Side-by-side timings of zorvi-align against zorvi on the same input, interleaved run by run
so that the machine's load falls on both alike: wall time and peak memory (medians), for
zorvi -g 5 -accurate, zorvi-align on the plain file, and zorvi-align on the gzip file. Not a
test; the numbers depend on the machine.

usage: measure.py ZORVI ZORVI_ALIGN RUNS INPUT.fa [INPUT.fa ...]
(pin the cores with taskset to compare on a fixed number of them)"""

import gzip
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def measure(args, cwd):
    start = time.perf_counter()
    child = subprocess.Popen(args, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    child.returncode = status
    wall = time.perf_counter() - start
    if status != 0:
        sys.exit("failed: %s" % args)
    return wall, usage.ru_maxrss / 1024.0


def main():
    zorvi, align, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
    for source in sys.argv[4:]:
        work = tempfile.mkdtemp(prefix="zorvi-measure-")
        shutil.copy(source, os.path.join(work, "in.fa"))
        with open(source, "rb") as f, open(os.path.join(work, "in.fa.gz"), "wb") as g:
            g.write(gzip.compress(f.read()))
        commands = {
            "zorvi -accurate": [zorvi, "-in", "in.fa", "-g", "5", "-accurate"],
            "zorvi-align": [align, "-q", "in.fa", "-o", "out.fa"],
            "zorvi-align gz": [align, "-q", "in.fa.gz", "-o", "out.fa"],
        }
        results = {name: [] for name in commands}
        for _ in range(runs):
            for name, args in commands.items():
                results[name].append(measure(args, work))
        print("%s (%d runs, interleaved)" % (os.path.basename(source), runs))
        base_wall = statistics.median(w for w, _ in results["zorvi -accurate"])
        base_mem = statistics.median(m for _, m in results["zorvi -accurate"])
        plain_wall = statistics.median(w for w, _ in results["zorvi-align"])
        for name, got in results.items():
            wall = statistics.median(w for w, _ in got)
            mem = statistics.median(m for _, m in got)
            print("  %-16s wall %8.3f s (x%.3f of zorvi, x%.3f of plain)  peak %8.1f MB (x%.3f)"
                  % (name, wall, wall / base_wall, wall / plain_wall, mem, mem / base_mem))
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
