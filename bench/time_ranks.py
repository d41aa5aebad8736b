#!/usr/bin/python3
"""Wall time of `zorvi -in F -g 5 -accurate` with one rank and with four, runs alternated
round-robin in one sitting so that the machine's load falls on all of them alike:

    bench/time_ranks.py [--runs N] [--old ZORVI] ZORVI FILE...

For each file, the median of N runs (default 5, after one warm-up round) of: one rank alone on
core 4, the same under `mpiexec -n 1` (what the launcher costs one rank), and `mpiexec -n 4` on
cores 4-7 of ZORVI (and of --old ZORVI when given), with the ratio to one rank alone."""
import argparse, os, shutil, statistics, subprocess, tempfile, time

p = argparse.ArgumentParser()
p.add_argument("--runs", type=int, default=5)
p.add_argument("--old")
p.add_argument("zorvi")
p.add_argument("files", nargs="+")
a = p.parse_args()
new = os.path.abspath(a.zorvi)
configs = [("1 rank, 1 core", ["taskset", "-c", "4", new]),
           ("mpiexec -n 1, 1 core", ["taskset", "-c", "4", "mpiexec", "-n", "1", new])]
if a.old:
    configs.append(("4 ranks, --old, 4 cores",
                    ["taskset", "-c", "4-7", "mpiexec", "-n", "4", os.path.abspath(a.old)]))
configs.append(("4 ranks, 4 cores", ["taskset", "-c", "4-7", "mpiexec", "-n", "4", new]))
for f in a.files:
    work = tempfile.mkdtemp()
    try:
        shutil.copy(f, os.path.join(work, "in.fa"))
        times = {name: [] for name, _ in configs}
        for k in range(a.runs + 1):
            for name, argv in configs[k % len(configs):] + configs[:k % len(configs)]:
                start = time.perf_counter()
                subprocess.run(argv + ["-in", "in.fa", "-g", "5", "-accurate"], cwd=work,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
                if k > 0:
                    times[name].append(time.perf_counter() - start)
        alone = statistics.median(times[configs[0][0]])
        print(os.path.basename(f))
        for name, v in times.items():
            m = statistics.median(v)
            print("  %-26s %7.2f s  x%.2f" % (name, m, m / alone))
    finally:
        shutil.rmtree(work)
