#!/usr/bin/env python3
"""Accuracy of zorvi and the peer aligners against reference alignments, side by side in one run.

Called by bench/run_accuracy.sh, which builds the checkout first; see its usage there. Every
family belongs to one half of the reference set: the tuning half, on which methods are chosen
and parameters tuned, and the held-out half, which is only reported (the split is fixed below,
family by family). Prints one line per family (SP/TC per tool), then for each half the means,
the lowest SP difference to kalign, the summed wall times and the peak memory; writes the same
as a markdown table with --markdown, and every measurement to OUT/results.tsv.
"""
import argparse
import concurrent.futures
import gzip
import os
import re
import shutil
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # no __pycache__ beside the scripts
sys.path.insert(0, HERE)
import score  # noqa: E402

PY = "/usr/bin/python3"
HMMER = "/usr/share/doc/hmmer/examples"
INFERNAL = "/usr/share/doc/infernal/examples/testsuite"
BEAST = "/usr/share/doc/beast-mcmc/examples/Data"

# The Pfam and Dfam seeds of hmmer-examples: file and half.
HMMER_SEEDS = [
    ("tutorial/globins4.sto", "heldout"), ("tutorial/Pkinase.sto", "tune"),
    ("tutorial/fn3.sto", "tune"), ("tutorial/MADE1.sto", "heldout"),
    ("testsuite/3box.sto", "tune"), ("testsuite/PSE.sto", "heldout"),
    ("testsuite/XYPPX.sto", "tune"), ("testsuite/20aa.sto", "heldout"),
    ("testsuite/Caudal_act.sto.gz", "heldout"), ("testsuite/LuxC.sto.gz", "tune"),
    ("testsuite/Patched.sto.gz", "heldout"), ("testsuite/RRM_1.sto.gz", "tune"),
    ("testsuite/SMC_N.sto.gz", "heldout"),
]

# Curated alignments of other Debian data packages: name, package, file, format, the block of a
# file that holds several alignments. Their half alternates in sorted name order, tuning first.
#   rfam-*: Rfam seed alignments of structural RNAs (curated by hand against the secondary
#           structure), shipped in infernal's test suite.
#   pub-*:  published alignments of phylogenetic studies (DNA), shipped as BEAST's examples:
#           HIV env clones of one patient, Anolis lizard mtDNA, influenza H5N1 haemagglutinin,
#           Darwin's finches, primate mtDNA.
CURATED = [
    ("rfam-tRNA", "infernal", INFERNAL + "/tRNA.sto", "stockholm", 0),
    ("rfam-Vault", "infernal", INFERNAL + "/Vault.sto", "stockholm", 0),
    ("rfam-Plant-SRP", "infernal", INFERNAL + "/Plant_SRP.sto", "stockholm", 0),
    ("rfam-snR75", "infernal", INFERNAL + "/snR75.sto", "stockholm", 0),
    ("rfam-U1", "infernal", INFERNAL + "/3.4.12.rf.stk", "stockholm", 0),
    ("rfam-U2", "infernal", INFERNAL + "/3.4.12.rf.stk", "stockholm", 1),
    ("rfam-U3", "infernal", INFERNAL + "/3.4.12.rf.stk", "stockholm", 2),
    ("pub-hiv-env-p9", "beast-mcmc-examples", BEAST + "/Shankarappa.Patient9.nex.gz", "nexus", 0),
    ("pub-anolis", "beast-mcmc-examples", BEAST + "/anolis.nex.gz", "nexus", 0),
    ("pub-h5n1-ha", "beast-mcmc-examples",
     "/usr/share/doc/beast-mcmc/examples/DiscreteTraits/H5N1_HA.nex.gz", "nexus", 0),
    ("pub-finches", "beast-mcmc-examples", BEAST + "/Darwins-finches.nex.gz", "nexus", 0),
    ("pub-primates", "beast-mcmc-examples", BEAST + "/Primates_two_partition.nex.gz", "nexus", 0),
]

# Curated alignments added later, each with its half fixed here so that the halves above keep
# theirs. srp-euk is a different Rfam family from the held-out Plant SRP, though the same kind of
# RNA; the test suite's other tRNA alignments (tRNA1415G, 4, trna-2) are left out, since tRNA is
# a held-out family.
CURATED_FIXED = [
    ("rfam-RNaseP-bact", "infernal", INFERNAL + "/rnaseP-eubact.sto", "stockholm", 0, "tune"),
    ("rfam-RNaseP-small", "infernal", INFERNAL + "/RNaseP.sto", "stockholm", 0, "tune"),
    ("rfam-SRP-euk", "infernal", INFERNAL + "/srp-euk.sto", "stockholm", 0, "tune"),
    ("rfam-SSU", "infernal", INFERNAL + "/ssu.sto", "stockholm", 0, "tune"),
]

# Families of the first generator (make_family.py): name, arguments, size. Odd seeds tune.
FAMILY1 = [
    ("synP50", "--kind protein --count 50 --length 300 --seed 1 --divergence 0.6", "small"),
    ("synP100", "--kind protein --count 100 --length 200 --seed 2 --divergence 0.9", "small"),
    ("synP200", "--kind protein --count 200 --length 250 --seed 3 --divergence 0.5", "small"),
    ("synD30", "--kind dna --count 30 --length 800 --seed 4 --divergence 0.3", "small"),
    ("synP400hard", "--kind protein --count 400 --length 200 --seed 5 --divergence 0.8 "
     "--indel-rate 0.2", "small"),
    ("synP400hard2", "--kind protein --count 400 --length 200 --seed 6 --divergence 0.8 "
     "--indel-rate 0.2", "small"),
]

# A tuning subset that runs in a few minutes.
QUICK = ["fn3", "RRM-1", "LuxC", "rfam-snR75", "pub-anolis", "synP50", "f2-p200-s1",
         "f2-p50low-s5", "f2-p12close-s7", "f2-d100-s9", "f2-p30vlow-s17"]
CLASSIC_NAMES = None  # filled in below: the families of the earlier harness

# Tools: the largest family each one is run on (members), and its default place in the list.
LIMITS = {"mafft-linsi": 200, "probcons": 100, "muscle": 500, "clustalo": 5000,
          "plainops": 5000, "guardedops": 5000}
WIDE_TOOLS = ["start", "accurate", "kalign", "mafft", "mafft-linsi", "clustalo", "muscle",
              "probcons"]
CLASSIC_TOOLS = ["start", "default", "accurate", "plainops", "guardedops", "kalign", "mafft",
                 "clustalo", "muscle"]


def seed_half(args):
    m = re.search(r"--seed (\d+)", args)
    return "tune" if int(m.group(1)) % 2 else "heldout"


class Family:
    def __init__(self, name, half, size, source, origin):
        self.name, self.half, self.size, self.source, self.origin = name, half, size, source, origin


def all_families():
    families = []
    for f, half in HMMER_SEEDS:
        name = os.path.basename(f).split(".")[0].replace("_", "-")
        families.append(Family(name, half, "small", ("sto", HMMER + "/" + f), "hmmer-examples"))
    for k, (name, package, path, fmt, block) in enumerate(sorted(CURATED)):
        families.append(Family(name, "tune" if k % 2 == 0 else "heldout", "small",
                               ("curated", path, fmt, block), package))
    for name, package, path, fmt, block, half in CURATED_FIXED:
        families.append(Family(name, half, "small", ("curated", path, fmt, block), package))
    for name, args, size in FAMILY1:
        families.append(Family(name, seed_half(args), size, ("gen1", args), "make_family.py"))
    with open(os.path.join(HERE, "families2.txt")) as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            name, size, args = line.split(None, 2)
            families.append(Family(name, seed_half(args), size, ("gen2", args.strip()),
                                   "make_family2.py"))
    return families


CLASSIC_NAMES = [os.path.basename(f).split(".")[0].replace("_", "-") for f, _ in HMMER_SEEDS] + \
    ["synP50", "synP100", "synP200", "synD30"]


# ---- references -------------------------------------------------------------------------------

def read_text(path):
    with (gzip.open(path, "rt") if path.endswith(".gz") else open(path)) as f:
        return f.read()


def stockholm_block(path, block):
    """Names and rows of the block-th alignment of a Stockholm file."""
    names, rows, k = [], {}, 0
    for line in read_text(path).splitlines():
        if line.startswith("//"):
            k += 1
            continue
        if k != block or not line.strip() or line.startswith("#"):
            continue
        name, row = line.split()[:2]
        if name not in rows:
            names.append(name)
            rows[name] = []
        rows[name].append(row)
    return names, ["".join(rows[n]) for n in names]


def nexus_alignment(path):
    import warnings
    warnings.filterwarnings("ignore")
    from Bio import AlignIO  # python3-biopython
    with (gzip.open(path, "rt") if path.endswith(".gz") else open(path)) as f:
        a = AlignIO.read(f, "nexus")
    # '?' is missing data: no residue there.
    return [r.id for r in a], [str(r.seq).replace("?", "-") for r in a]


def prepare(family, out):
    """Writes OUT/NAME.fa (the input) and returns the reference's path."""
    base = os.path.join(out, family.name)
    kind = family.source[0]
    if kind == "sto":
        ref = family.source[1]
        with open(base + ".fa", "w") as f:
            subprocess.run([PY, os.path.join(HERE, "score.py"), "--fasta", ref], stdout=f,
                           check=True)
        return ref
    if kind == "curated":
        _, path, fmt, block = family.source
        names, rows = stockholm_block(path, block) if fmt == "stockholm" else nexus_alignment(path)
        # Upper case throughout (these references align every residue they hold), names
        # replaced by s0000, s0001, ... so that no aligner trips over them.
        with open(base + ".ref.fa", "w") as ref, open(base + ".fa", "w") as fa:
            for k, row in enumerate(rows):
                row = row.upper().replace(".", "-")
                residues = row.replace("-", "")
                if not residues:
                    continue
                ref.write(">s%04d\n%s\n" % (k, row))
                fa.write(">s%04d\n%s\n" % (k, residues))
        return base + ".ref.fa"
    script = "make_family.py" if kind == "gen1" else "make_family2.py"
    subprocess.run([PY, os.path.join(HERE, script)] + family.source[1].split() + [base],
                   check=True)
    return base + (".ref.cols" if os.path.exists(base + ".ref.cols") else ".ref.fa")


def members(path):
    with open(path) as f:
        return sum(1 for line in f if line.startswith(">"))


# ---- tools ------------------------------------------------------------------------------------

class Runner:
    def __init__(self, a):
        self.a = a
        self.zorvi = os.path.join(a.build, "src", "zorvi")
        self.start = os.path.join(a.build, "bench", "zorvi_start")
        self.refine = os.path.join(a.build, "bench", "zorvi_refine")

    def available(self, tool):
        if tool in ("start",):
            return os.access(self.start, os.X_OK)
        if tool in ("plainops", "guardedops"):
            return os.access(self.refine, os.X_OK) and os.access(self.start, os.X_OK)
        if tool in ("default", "accurate") or tool.startswith("accurate-n"):
            return os.access(self.zorvi, os.X_OK)
        exe = {"mafft-linsi": "mafft"}.get(tool, tool)
        return shutil.which(exe) is not None

    def command(self, tool, name, out):
        """(argv, working folder, standard output file or None, result file)."""
        src = os.path.join(out, name + ".fa")
        res = os.path.join(out, "%s.%s.fa" % (name, tool))
        if tool == "start":
            return [self.start, src, res], out, None, res
        if tool in ("plainops", "guardedops"):
            flag = ["--guarded"] if tool == "guardedops" else []
            return ([self.refine] + flag + ["-g", "5", os.path.join(out, name + ".start.fa"), res],
                    out, os.devnull, res)
        if tool in ("default", "accurate") or tool.startswith("accurate-n"):
            run = os.path.join(out, "run-%s-%s" % (name, tool))
            os.makedirs(run, exist_ok=True)
            shutil.copy(src, os.path.join(run, name + ".fa"))
            argv = [self.zorvi, "-in", name + ".fa", "-g", "5"]
            if tool != "default":
                argv.append("-accurate")
            if tool.startswith("accurate-n"):
                argv = ["mpiexec", "-n", tool[len("accurate-n"):]] + argv
            return argv, run, os.devnull, os.path.join(run, name + ".zorvi")
        if tool == "kalign":
            return ["kalign", "-i", src, "-o", res], out, os.devnull, res
        if tool == "mafft":
            return ["mafft", "--auto", "--quiet", src], out, res, res
        if tool == "mafft-linsi":
            return ["mafft", "--localpair", "--maxiterate", "1000", "--quiet", src], out, res, res
        if tool == "clustalo":
            # One thread: on a loaded machine its default thread team spins far longer than it
            # works.
            return ["clustalo", "--threads=1", "-i", src, "-o", res, "--force"], out, os.devnull, res
        if tool == "muscle":
            return ["muscle", "-align", src, "-output", res], out, os.devnull, res
        if tool == "probcons":
            return ["probcons", src], out, res, res
        raise ValueError("unknown tool " + tool)

    def run(self, tool, name, out):
        """(result file or None, status, wall seconds, peak memory in MB or None)."""
        argv, cwd, stdout, res = self.command(tool, name, out)
        timing = os.path.join(out, "%s.%s.time" % (name, tool))
        full = ["timeout", "-k", "10", str(self.a.timeout)]
        if os.access("/usr/bin/time", os.X_OK):
            full += ["/usr/bin/time", "-f", "%M", "-o", timing]
        full += argv
        with open(stdout or os.devnull, "w") as so, open(os.devnull, "w") as se:
            t0 = time.monotonic()
            rc = subprocess.call(full, cwd=cwd, stdout=so, stderr=se)
            wall = time.monotonic() - t0
        mem = None
        try:
            with open(timing) as f:
                lines = [line for line in f.read().split() if line.isdigit()]
            mem = int(lines[-1]) / 1024 if lines else None
        except OSError:
            pass
        if rc == 124 or rc == 137:
            return None, "t/o", wall, mem
        if rc != 0 or not os.path.exists(res) or os.path.getsize(res) == 0:
            return None, "fail", wall, mem
        return res, "ok", wall, mem


# ---- the run ----------------------------------------------------------------------------------

def mean(values):
    return sum(values) / len(values) if values else float("nan")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default="")
    ap.add_argument("--out", default="")
    ap.add_argument("--list", action="store_true", help="list the chosen families and stop")
    ap.add_argument("--report", nargs="+", default=[], metavar="TSV",
                    help="print the tables of earlier runs' results.tsv files and stop")
    ap.add_argument("--set", choices=["wide", "classic"], default="wide")
    ap.add_argument("--half", choices=["tune", "heldout", "all"], default="all")
    ap.add_argument("--quick", action="store_true")
    ap.add_argument("--large", action="store_true")
    ap.add_argument("--only", default="", help="regular expression on family names")
    ap.add_argument("--tools", default="")
    ap.add_argument("--ranks", default="")
    ap.add_argument("--timeout", type=int, default=600)
    ap.add_argument("--repeat", type=int, default=1,
                    help="runs of each zorvi tool a family, their SP/TC and wall time averaged")
    ap.add_argument("--markdown", default="")
    ap.add_argument("--jobs", type=int, default=1, help="families measured at once")
    a = ap.parse_args()

    if a.report:
        return report_files(a)
    families = all_families()
    if a.set == "classic":
        families = [f for f in families if f.name in CLASSIC_NAMES]
    if a.quick:
        families = [f for f in families if f.name in QUICK and f.half == "tune"]
    if not a.large:
        families = [f for f in families if f.size == "small"]
    if a.half != "all":
        families = [f for f in families if f.half == a.half]
    if a.only:
        families = [f for f in families if re.search(a.only, f.name)]
    present = []
    for f in families:
        path = f.source[1]
        if f.source[0] in ("sto", "curated") and not os.path.exists(path):
            print("%s: %s is not there (package %s): skipped" % (f.name, path, f.origin),
                  file=sys.stderr)
            continue
        present.append(f)
    families = present

    if a.list:
        for f in families:
            what = f.source[1] if f.source[0] in ("sto", "curated") else \
                "%s %s" % (f.origin, f.source[1])
            print("%-16s %-7s %-5s %s" % (f.name, f.half, f.size, what))
        return
    if not a.build or not a.out:
        ap.error("--build and --out are needed to run")
    runner = Runner(a)
    if a.tools:
        tools = a.tools.split()
    elif a.quick:
        tools = ["start", "accurate", "kalign", "mafft"]
    else:
        tools = list(CLASSIC_TOOLS if a.set == "classic" else WIDE_TOOLS)
    tools += ["accurate-n%s" % r for r in a.ranks.split()]
    tools = [t for t in tools if runner.available(t) or
             print("%s: not available, left out" % t, file=sys.stderr)]
    # The operators refine the accurate start's result.
    if any(t in tools for t in ("plainops", "guardedops")) and "start" not in tools:
        tools.insert(0, "start")

    os.makedirs(a.out, exist_ok=True)
    print("%-31s" % "family  half  members" + "".join(" %12s" % t for t in tools), flush=True)
    results = {}  # (family, tool) -> (status, sp, tc, wall, mem)
    counts = {}
    tsv = open(os.path.join(a.out, "results.tsv"), "w")
    tsv.write("family\thalf\tmembers\ttool\tstatus\tsp\ttc\twall_s\tpeak_mb\n")
    lock = threading.Lock()

    def measure(fam):
        ref_path = prepare(fam, a.out)
        count = members(os.path.join(a.out, fam.name + ".fa"))
        with lock:
            counts[fam.name] = count
        reference = score.Reference(ref_path)
        for tool in tools:
            limit = LIMITS.get(tool)
            if limit is not None and count > limit:
                with lock:
                    results[fam.name, tool] = ("-", None, None, None, None)
                continue
            zorvi = tool in ("default", "accurate") or tool.startswith("accurate-n")
            runs = []
            for _ in range(a.repeat if zorvi else 1):
                if zorvi and a.repeat > 1:
                    # zorvi seeds its draws from the clock's seconds: each run in a second of
                    # its own.
                    time.sleep(1.0 - time.time() % 1.0 + 0.01)
                res, status, wall, mem = runner.run(tool, fam.name, a.out)
                got = None
                if res is not None:
                    try:
                        got = reference.score(res)
                    except Exception as e:  # an unreadable result is that tool's failure
                        got = str(e)
                    if isinstance(got, str):
                        status = "bad"
                        print("%s %s: %s" % (fam.name, tool, got), file=sys.stderr)
                        got = None
                runs.append((status, got, wall, mem))
                if got is None:
                    break
            # The means over the repeats; one failed run fails the tool on that family.
            status = runs[-1][0]
            sp = tc = None
            if all(r[1] is not None for r in runs):
                sp = mean([r[1][0] for r in runs])
                tc = mean([r[1][1] for r in runs])
            wall = mean([r[2] for r in runs])
            mems = [r[3] for r in runs if r[3] is not None]
            mem = max(mems) if mems else None
            with lock:
                results[fam.name, tool] = (status, sp, tc, wall, mem)
                tsv.write("%s\t%s\t%d\t%s\t%s\t%s\t%s\t%.2f\t%s\n" % (
                    fam.name, fam.half, count, tool, status,
                    "" if sp is None else "%.3f" % sp, "" if tc is None else "%.3f" % tc, wall,
                    "" if mem is None else "%.0f" % mem))
                tsv.flush()
        del reference
        line = "%-16s %-7s %6d" % (fam.name[:16], fam.half, count)
        with lock:
            print(line + "".join(" %12s" % cell(results[fam.name, t]) for t in tools), flush=True)

    if a.jobs <= 1:
        for fam in families:
            measure(fam)
    else:
        # Families side by side (the tools of one family still one after another): quicker,
        # but every wall time then shares the machine with the other families'.
        with concurrent.futures.ThreadPoolExecutor(a.jobs) as pool:
            for done in [pool.submit(measure, fam) for fam in families]:
                done.result()
    tsv.close()
    report(families, tools, results, counts, a)


def report_files(a):
    """The tables of earlier runs, from their results.tsv files (a later file's measurement of
    a family and tool replaces an earlier one's)."""
    results, counts, tools, seen = {}, {}, [], set()
    for path in a.report:
        with open(path) as f:
            next(f)
            for line in f:
                fam, half, count, tool, status, sp, tc, wall, mem = line.rstrip("\n").split("\t")
                counts[fam] = int(count)
                seen.add(fam)
                if tool not in tools:
                    tools.append(tool)
                results[fam, tool] = (status, float(sp) if sp else None, float(tc) if tc else None,
                                      float(wall), float(mem) if mem else None)
    families = [f for f in all_families() if f.name in seen]
    for f in families:
        for t in tools:
            results.setdefault((f.name, t), ("-", None, None, None, None))
    print("%-31s" % "family  half  members" + "".join(" %12s" % t for t in tools))
    for f in families:
        print("%-16s %-7s %6d" % (f.name[:16], f.half, counts[f.name]) +
              "".join(" %12s" % cell(results[f.name, t]) for t in tools))
    a.timeout = a.timeout if a.timeout else 600
    report(families, tools, results, counts, a)


def cell(r):
    status, sp, tc = r[0], r[1], r[2]
    return "%.3f/%.3f" % (sp, tc) if sp is not None else status


def summary(families, tools, results):
    """Rows of (label, cells) for one half."""
    rows = []
    done = {t: [f for f in families if results[f.name, t][1] is not None] for t in tools}
    rows.append(("mean SP/TC", ["%.3f/%.3f" % (mean([results[f.name, t][1] for f in done[t]]),
                                                mean([results[f.name, t][2] for f in done[t]]))
                                if done[t] else "-" for t in tools]))
    rows.append(("families scored", ["%d/%d" % (len(done[t]), len(families)) for t in tools]))
    both = [f for f in families if all(results[f.name, t][1] is not None for t in tools)]
    if both and len(both) != len(families):
        rows.append(("mean where all scored (%d)" % len(both),
                     ["%.3f/%.3f" % (mean([results[f.name, t][1] for f in both]),
                                     mean([results[f.name, t][2] for f in both])) for t in tools]))
    if "kalign" in tools:
        cells = []
        for t in tools:
            diffs = [(results[f.name, t][1] - results[f.name, "kalign"][1], f.name)
                     for f in families
                     if results[f.name, t][1] is not None and results[f.name, "kalign"][1] is not None]
            cells.append(min(diffs) if diffs and t != "kalign" else None)
        rows.append(("lowest SP - kalign's", ["%+.3f" % c[0] if c else "-" for c in cells]))
        rows.append(("  on", [c[1] if c else "-" for c in cells]))
    rows.append(("wall time (s)", ["%.1f" % sum(results[f.name, t][3] or 0 for f in families)
                                   for t in tools]))
    mems = [[results[f.name, t][4] for f in families if results[f.name, t][4] is not None]
            for t in tools]
    rows.append(("peak memory (MB)", ["%.0f" % max(m) if m else "-" for m in mems]))
    return rows


def report(families, tools, results, counts, a):
    halves = [h for h in ("tune", "heldout") if any(f.half == h for f in families)]
    label = {"tune": "tuning half", "heldout": "held-out half"}
    for h in halves:
        part = [f for f in families if f.half == h]
        print("\n%s (%d families)" % (label[h], len(part)))
        print("%-31s" % "" + "".join(" %12s" % t for t in tools))
        for name, cells in summary(part, tools, results):
            print("%-31s" % name[:31] + "".join(" %12s" % c for c in cells))
    print("(SP/TC against the reference; Pfam/Dfam seeds score their upper-case match columns "
          "only; t/o: over %d s; -: not run at this size; means over the families a tool "
          "scored)" % a.timeout)
    if a.markdown:
        with open(a.markdown, "w") as md:
            md.write("| family | half | members | " + " | ".join(tools) + " |\n")
            md.write("|---|---|---:|" + "---|" * len(tools) + "\n")
            for f in families:
                md.write("| %s | %s | %d | %s |\n" % (f.name, f.half, counts[f.name], " | ".join(
                    cell(results[f.name, t]) for t in tools)))
            for h in halves:
                part = [f for f in families if f.half == h]
                md.write("\n**%s** (%d families)\n\n| | %s |\n|---|%s\n" % (
                    label[h], len(part), " | ".join(tools), "---|" * len(tools)))
                for name, cells in summary(part, tools, results):
                    md.write("| %s | %s |\n" % (name, " | ".join(cells)))


if __name__ == "__main__":
    main()
