#!/usr/bin/python3
"""zorvi-align as a user runs it: formats by flag and by extension, gzip and standard input,
header lines kept whole, errors and exit statuses, zorvi's rows for the same seed (the clock
frozen), the output read back by Biopython and HMMER, progress only on a terminal, and no file
left behind after an interrupt.

usage: program_test.py ZORVI ZORVI_ALIGN ZORVI_EXPORT FROZEN_CLOCK MPIEXEC EXAMPLES_DIR"""

import gzip
import os
import pty
import random
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKIP = 77


def run(args, timeout=300, **kw):
    kw.setdefault("stdout", subprocess.PIPE)
    kw.setdefault("stderr", subprocess.PIPE)
    return subprocess.run(args, timeout=timeout, **kw)


def check(ok, what):
    if not ok:
        print("FAILED: " + what)
        sys.exit(1)


def fasta_rows(data):
    """(header lines, rows) of aligned FASTA bytes."""
    headers, rows = [], []
    for line in data.split(b"\n"):
        if line.startswith(b">"):
            headers.append(line[1:])
            rows.append(b"")
        elif line:
            rows[-1] += line
    return headers, rows


def report_rows(path):
    """The rows of a report written by zorvi, in row order."""
    with open(path, "rb") as f:
        lines = f.read().split(b"\n")[:-1]
    nseq = int(lines[0].rsplit(b"Nseq=", 1)[1].split(b",")[0])
    body = lines[1:-1]
    per_block = nseq + (1 if nseq > 1 else 0)
    rows = [b""] * nseq
    for q in range(0, len(body), per_block):
        for r in range(nseq):
            rows[r] += body[q + r].split(b" ")[-1]
    return rows


def random_fasta(path, count, length, seed):
    """Related DNA sequences: one ancestor with point changes and small indels."""
    rng = random.Random(seed)
    ancestor = [rng.choice("ACGT") for _ in range(length)]
    with open(path, "w") as f:
        for i in range(count):
            s = list(ancestor)
            for _ in range(length // 12):
                k = rng.randrange(len(s))
                roll = rng.random()
                if roll < 0.7:
                    s[k] = rng.choice("ACGT")
                elif roll < 0.85:
                    del s[k]
                else:
                    s.insert(k, rng.choice("ACGT"))
            f.write(">seq%d sample %d of %d\n%s\n" % (i, i, count, "".join(s)))


def main():
    zorvi, align, export, frozen, mpiexec, examples = sys.argv[1:7]
    work = tempfile.mkdtemp(prefix="zorvi-test-align-cli-")
    tmp = os.path.join(work, "tmp")
    os.mkdir(tmp)
    env = dict(os.environ, TMPDIR=tmp)
    globins = os.path.join(work, "globins.fa")
    shutil.copy(os.path.join(examples, "globins.fa"), globins)
    with open(globins, "rb") as f:
        plain = f.read()
    input_headers = [l[1:] for l in plain.split(b"\n") if l.startswith(b">")]

    def align_run(args, **kw):
        kw.setdefault("env", env)
        return run([align] + args, cwd=work, **kw)

    # The default: aligned FASTA on standard output, each header line whole, nothing on
    # standard error when it is not a terminal.
    done = align_run(["--seed", "7", "globins.fa"])
    check(done.returncode == 0 and done.stderr == b"", "default run: " + done.stderr.decode())
    reference = done.stdout
    headers, rows = fasta_rows(reference)
    check(headers == input_headers, "FASTA keeps each header line whole, in input order")
    check(len(set(map(len, rows))) == 1 and rows[0], "rows of one length")
    check(any(b" " in h for h in headers), "the globins' headers have descriptions")

    # Gzip (by its bytes, whatever the name) and standard input give the same alignment.
    with open(os.path.join(work, "globins.fa.gz"), "wb") as f:
        f.write(gzip.compress(plain))
    shutil.copy(os.path.join(work, "globins.fa.gz"), os.path.join(work, "packed.txt"))
    for args, stdin in [(["globins.fa.gz"], None), (["packed.txt"], None),
                        (["-"], plain), (["-"], gzip.compress(plain))]:
        done = align_run(["--seed", "7"] + args, input=stdin)
        check(done.returncode == 0 and done.stdout == reference,
              "%s %s gives the plain file's alignment: %s"
              % (args, "with input" if stdin else "", done.stderr.decode()))
    check(os.listdir(tmp) == [], "nothing left in TMPDIR")

    # Formats by flag and by extension; the file equals standard output; names only outside
    # FASTA.
    marks = {"fasta": b">HBA_HUMAN Hemoglobin", "clustal": b"CLUSTAL",
             "stockholm": b"# STOCKHOLM 1.0", "phylip": b" ", "html": b"<!DOCTYPE html>"}
    by_extension = {".fa": "fasta", ".fasta": "fasta", ".afa": "fasta", ".fas": "fasta",
                    ".aln": "clustal", ".clustal": "clustal", ".sto": "stockholm",
                    ".stk": "stockholm", ".phy": "phylip", ".html": "html", ".txt": "fasta"}
    flagged = {}
    for fmt in marks:
        done = align_run(["--seed", "7", "-f", fmt, "globins.fa"])
        check(done.returncode == 0 and done.stdout.startswith(marks[fmt]) or fmt == "phylip",
              fmt + " by flag")
        flagged[fmt] = done.stdout
        if fmt not in ("fasta", "html"):
            check(b"Hemoglobin" not in done.stdout, fmt + " uses the name only")
    check(flagged["phylip"].startswith(b"%d %d\n" % (len(rows), len(rows[0]))), "phylip counts")
    for ext, fmt in by_extension.items():
        out = os.path.join(work, "out" + ext)
        done = align_run(["--seed", "7", "globins.fa", "-o", out])
        check(done.returncode == 0 and done.stdout == b"" and done.stderr == b"", ext)
        with open(out, "rb") as f:
            check(f.read() == flagged[fmt], ext + " writes " + fmt)

    # The output read back by readers written elsewhere.
    from Bio import AlignIO
    for ext, bio in [(".fa", "fasta"), (".aln", "clustal"), (".sto", "stockholm"),
                     (".phy", "phylip-relaxed")]:
        alignment = AlignIO.read(os.path.join(work, "out" + ext), bio)
        check(len(alignment) == len(rows) and alignment.get_alignment_length() == len(rows[0]),
              "Biopython reads the " + bio + " output")
        check([str(r.seq).encode() for r in alignment] == rows, bio + ": the same rows")
    hmmbuild = shutil.which("hmmbuild")
    if hmmbuild:
        for ext in (".fa", ".sto"):
            done = run([hmmbuild, "--amino", os.path.join(work, "g.hmm"),
                        os.path.join(work, "out" + ext)])
            check(done.returncode == 0, "hmmbuild reads the %s output: %s" % (ext, done.stderr))

    # --method lcs gives zorvi's rows for the same second; --report writes zorvi's very report.
    # With two ranks the strides of rank 1 are drawn, so the seed matters.
    clock = dict(env, LD_PRELOAD=frozen, ZORVI_FROZEN_TIME="1766000000",
                 ASAN_OPTIONS="verify_asan_link_order=0:" + env.get("ASAN_OPTIONS", ""))
    for ranks in (1, 2):
        launch = [] if ranks == 1 else [mpiexec, "-n", str(ranks)]
        for g in ("1", "7"):
            for f in os.listdir(work):
                if f.endswith(".zorvi"):
                    os.remove(os.path.join(work, f))
            done = run(launch + [zorvi, "-in", "globins.fa", "-g", g], cwd=work, env=clock)
            check(done.returncode == 0, "zorvi with the clock frozen: status %d %r"
                  % (done.returncode, done.stderr))
            expected = report_rows(os.path.join(work, "globins.zorvi"))
            with open(os.path.join(work, "globins.zorvi"), "rb") as f:
                zorvi_report = f.read()
            for seeding in (["--seed", "1766000000"], []):
                use = env if seeding else clock
                done = run(launch + [align, "--method", "lcs", "-g", g, "globins.fa",
                                     "--report", "again.zorvi"] + seeding, cwd=work, env=use)
                check(done.returncode == 0, "zorvi-align --method lcs: " + done.stderr.decode())
                what = "%d rank(s), -g %s, %s" % (ranks, g, seeding or "frozen clock")
                check(fasta_rows(done.stdout)[1] == expected, "zorvi's rows: " + what)
                with open(os.path.join(work, "again.zorvi"), "rb") as f:
                    check(f.read() == zorvi_report, "zorvi's report: " + what)
    # The accurate default equals zorvi's -accurate run.
    run([zorvi, "-in", "globins.fa", "-g", "5", "-accurate"], cwd=work, env=clock)
    done = align_run(["--seed", "1", "globins.fa"])
    check(fasta_rows(done.stdout)[1] == report_rows(os.path.join(work, "globins.zorvi")),
          "the default method is zorvi's accurate mode")

    # Under the launcher only rank 0 has standard input: it hands the bytes to the others.
    on_two = [mpiexec, "-n", "2", align, "--seed", "5"]
    from_file = run(on_two + ["globins.fa"], cwd=work, env=env)
    for stdin in (plain, gzip.compress(plain)):
        done = run(on_two + ["-"], cwd=work, env=env, input=stdin)
        check(done.returncode == 0 and done.stdout == from_file.stdout and from_file.stdout,
              "two ranks read standard input alike: status %d %r, from the file %d %r"
              % (done.returncode, done.stderr, from_file.returncode, from_file.stderr))
    done = run(on_two + ["-"], cwd=work, env=env, input=b"junk\n")
    check(done.returncode != 0 and done.stdout == b"" and
          done.stderr.decode().count("standard input:1: not FASTA") == 1,
          "two ranks refuse unfit standard input once: %r" % done.stderr)

    # A single sequence.
    with open(os.path.join(work, "one.fa"), "w") as f:
        f.write(">only one sequence here\nmkvl\naagiv\n")
    done = align_run(["one.fa"])
    check(done.returncode == 0 and done.stdout == b">only one sequence here\nMKVLAAGIV\n",
          "one sequence: " + repr(done.stdout))

    # Errors: one line naming the file (and the line), status 1; nothing written.
    cases = [
        (["missing.fa"], None, "missing.fa: cannot open"),
        (["."], None, ".: is a folder"),
        (["empty.fa"], None, "empty.fa: is empty"),
        (["text.fa"], None, "text.fa:2: not FASTA"),
        (["zero.fa"], None, "zero.fa:4: holds a zero byte"),
        (["cut.gz"], None, "cut.gz: gzip data end early"),
        (["-"], b"", "standard input: is empty"),
        (["-"], b"hello\n", "standard input:1: not FASTA"),
        (["globins.fa", "-o", "nofolder/out.fa"], None, "nofolder/out.fa: cannot be created"),
        (["globins.fa", "-o", "globins.fa"], None, "globins.fa: would replace the input"),
        (["globins.fa", "--report", "globins.fa"], None, "globins.fa: would replace the input"),
        (["globins.fa", "-o", "x.fa", "--report", "./x.fa"], None, "x.fa: given both"),
        (["text.fa", "-o", "keep.fa", "--report", "keep.zorvi"], None, "text.fa:2: not FASTA"),
    ]
    for kept in ("keep.fa", "keep.zorvi"):
        with open(os.path.join(work, kept), "w") as f:
            f.write("an earlier result\n")
    with open(os.path.join(work, "empty.fa"), "w"):
        pass
    with open(os.path.join(work, "text.fa"), "w") as f:
        f.write("\nthis is not fasta\n>a\nAC\n")
    with open(os.path.join(work, "zero.fa"), "wb") as f:
        f.write(b">a\nAC\n>b\nA\0C\n")
    with open(os.path.join(work, "cut.gz"), "wb") as f:
        f.write(gzip.compress(plain)[:-20])
    before = sorted(os.listdir(work))
    for args, stdin, says in cases:
        done = align_run(args, input=stdin)
        lines = done.stderr.decode().splitlines()
        check(done.returncode == 1 and done.stdout == b"" and len(lines) == 1 and
              lines[0] == "zorvi-align: " + says + lines[0][len("zorvi-align: " + says):],
              "%s: status %d, %r" % (args, done.returncode, done.stderr))
    check(sorted(os.listdir(work)) == before and os.listdir(tmp) == [], "errors leave nothing")
    for kept in ("keep.fa", "keep.zorvi"):
        with open(os.path.join(work, kept)) as f:
            check(f.read() == "an earlier result\n", kept + " is kept as it was")
    with open(globins, "rb") as f:
        check(f.read() == plain, "the input is untouched")

    # A bad command line: the cause, the usage, status 2; --help and --version on stdout.
    for args in (["-x", "globins.fa"], [], ["a.fa", "b.fa"], ["-g", "0", "globins.fa"],
                 ["globins.fa", "-f", "nexus"], ["globins.fa", "--method", "fast"]):
        done = align_run(args)
        check(done.returncode == 2 and done.stdout == b"" and
              done.stderr.startswith(b"zorvi-align: ") and b"\nUsage: zorvi-align" in done.stderr,
              "bad command line %s: %r" % (args, done.stderr))
    done = align_run(["--help"])
    check(done.returncode == 0 and done.stdout.startswith(b"Usage: zorvi-align") and
          done.stderr == b"", "--help")
    done = align_run(["--version"])
    check(done.returncode == 0 and done.stdout.startswith(b"zorvi-align ") and
          done.stdout.count(b"\n") == 1, "--version")

    # Progress and the summary only on a terminal, and not with -q.
    def on_terminal(args):
        master, slave = pty.openpty()
        proc = subprocess.Popen([align] + args, cwd=work, env=env, stdout=subprocess.PIPE,
                                stderr=slave)
        os.close(slave)
        seen = b""
        while True:
            ready, _, _ = select.select([master], [], [], 60)
            if not ready:
                break
            try:
                chunk = os.read(master, 4096)
            except OSError:
                break
            if not chunk:
                break
            seen += chunk
        out = proc.stdout.read()
        proc.wait(60)
        os.close(master)
        return proc.returncode, out, seen

    status, out, seen = on_terminal(["--seed", "7", "globins.fa"])
    check(status == 0 and out == reference, "the alignment is the same on a terminal")
    summary = seen.split(b"\r\x1b[K")[-1]
    check(b"zorvi-align: %d sequences, %d columns" % (len(rows), len(rows[0])) in summary and
          b"seed 7, written to standard output" in summary, "summary: %r" % summary)
    status, out, seen = on_terminal(["-q", "--seed", "7", "globins.fa"])
    check(status == 0 and seen == b"", "-q: nothing on the terminal: %r" % seen)
    # A run of a few seconds.
    random_fasta(os.path.join(work, "long.fa"), 40, 6000, 5)
    status, out, seen = on_terminal(["long.fa", "-o", "long.afa"])
    check(status == 0 and b"\r\x1b[Kzorvi-align: " in seen and b" MB" in seen and
          b"written to long.afa" in seen, "progress on a longer run: %r" % seen[-300:])
    stages = set(part.split(b"  ")[0] for part in seen.split(b"\r\x1b[Kzorvi-align: ")[1:])
    check(len(stages) >= 3 and any(s.startswith(b"profile alignment ") for s in stages),
          "progress names the stages and counts the joins: %r" % stages)
    os.remove(os.path.join(work, "long.afa"))

    # An interrupt leaves no file: not the unnamed copy of gzip input, not a half output.
    with open(os.path.join(work, "long.fa"), "rb") as f:
        data = f.read()
    with open(os.path.join(work, "long.fa.gz"), "wb") as f:
        f.write(gzip.compress(data))
    before = sorted(os.listdir(work))
    for delay in (0.05, 0.5, 1.5):
        proc = subprocess.Popen([align, "long.fa.gz", "-o", "long.afa", "--report", "l.zorvi"],
                                cwd=work, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        time.sleep(delay)
        proc.send_signal(signal.SIGINT)
        proc.communicate(timeout=120)
        if proc.returncode == 0:
            for f in ("long.afa", "l.zorvi"):
                os.remove(os.path.join(work, f))
        check(sorted(os.listdir(work)) == before and os.listdir(tmp) == [],
              "after SIGINT at %.2f s: %s" % (delay, sorted(set(os.listdir(work)) - set(before))))
    # Standard input still being read when the interrupt comes.
    proc = subprocess.Popen([align, "-", "-o", "piped.afa"], cwd=work, env=env,
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    proc.stdin.write(data[:100000])
    proc.stdin.flush()
    time.sleep(0.3)
    proc.send_signal(signal.SIGINT)
    proc.communicate(timeout=60)
    check(proc.returncode != 0 and sorted(os.listdir(work)) == before and os.listdir(tmp) == [],
          "SIGINT while reading standard input leaves nothing")

    shutil.rmtree(work, ignore_errors=True)
    print("ok")


if __name__ == "__main__":
    main()
