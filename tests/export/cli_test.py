#!/usr/bin/python3
"""zorvi-export as a user runs it: every format from a real zorvi report, reports of one row,
of width 0 and of 20000 rows, files that are not reports (status 1, one line naming the file
and the line, no output file), bad command lines (status 2), and output that cannot be written.

usage: cli_test.py ZORVI ZORVI_EXPORT EXAMPLES_DIR MAKE_REPORT"""

import os
import re
import shutil
import sys

from export_support import finish, check, run, scratch

FORMATS = ["fasta", "clustal", "stockholm", "phylip", "html"]


def main():
    zorvi, export, examples, make_report = map(os.path.abspath, sys.argv[1:5])
    work = scratch("export-cli")
    shutil.copy(os.path.join(examples, "globins.fa"), work)
    done = run([zorvi, "-in", "globins.fa"], cwd=work)
    check(done.returncode == 0, "zorvi runs on the globins")
    report = os.path.join(work, "globins.zorvi")

    # Every format, to a file and to standard output alike.
    for fmt in FORMATS:
        out = os.path.join(work, "g." + fmt)
        done = run([export, report, "-f", fmt, "-o", out])
        check(done.returncode == 0 and done.stderr == b"", fmt + ": " + done.stderr.decode())
        to_stdout = run([export, "-f", fmt, report])
        check(to_stdout.returncode == 0, fmt + " to standard output")
        with open(out, "rb") as f:
            check(f.read() == to_stdout.stdout, fmt + ": the file and standard output agree")
    check(run([export, report]).stdout == open(os.path.join(work, "g.fasta"), "rb").read(),
          "fasta is the default format")

    # One row, width 0 and 20000 rows convert to every format.
    one = os.path.join(work, "one.fa")
    with open(one, "w") as f:
        f.write(">only a single sequence\nMKVLAAGIVG\n")
    check(run([zorvi, "-in", "one.fa"], cwd=work).returncode == 0, "zorvi on one sequence")
    width0 = os.path.join(work, "w0.zorvi")
    with open(width0, "w") as f:
        f.write("Zorvi_v.1.0 by Zorvi developers, Nseq=3, AvgLen=0\n"
                "LCS=0  ID=0/0%  SY=0/0%  SP=0  PWS=0  NG=0\n")
    big = os.path.join(work, "big.zorvi")
    check(run(["/usr/bin/python3", make_report, "--rows", "20000", "--width", "300",
               big]).returncode == 0, "a 20000-row report")
    for source in [os.path.join(work, "one.zorvi"), width0, big]:
        for fmt in FORMATS:
            out = os.path.join(work, "conv." + fmt)
            done = run([export, source, "-f", fmt, "-o", out])
            check(done.returncode == 0 and os.path.getsize(out) > 0,
                  "%s to %s: %s" % (source, fmt, done.stderr.decode()))
    with open(os.path.join(work, "conv.fasta"), "rb") as f:
        check(f.read().count(b">") == 20000, "20000 rows in the FASTA of the 20000-row report")
    done = run([export, width0, "-f", "phylip"])
    check(done.stdout == b"3 0\nrow1 \nrow2 \nrow3 \n", "width 0: placeholder names, no columns")

    # A residue no format can hold (zorvi keeps a blank of the input as a letter) is written
    # as X, with a warning that counts such bytes.
    with open(os.path.join(work, "blank.fa"), "w") as f:
        f.write(">a\nAC GT\n>b\nACGGT\n")
    check(run([zorvi, "-in", "blank.fa"], cwd=work).returncode == 0, "zorvi on blank.fa")
    done = run([export, os.path.join(work, "blank.zorvi"), "-f", "phylip"])
    check(done.returncode == 0, "a blank residue is no failure")
    check(b"warning" in done.stderr and b": 1 residue bytes" in done.stderr,
          "the warning counts the residue: " + done.stderr.decode())
    rows = [line.split(b" ", 1)[1].strip() for line in done.stdout.splitlines()[1:]]
    check(rows[0].replace(b"-", b"") == b"ACXGT", "the blank became X: %s" % rows)

    # Files that are not reports: status 1, one line "zorvi-export: FILE:LINE: ...", no output.
    good = open(report, "rb").read()
    bad = {
        "fasta.zorvi": (open(os.path.join(examples, "globins.fa"), "rb").read(), 1),
        "cut.zorvi": (good[:len(good) // 2], None),
        "nul.zorvi": (good[:300] + b"\0" + good[300:], None),
        "noscore.zorvi": (good[:good.rindex(b"LCS=")], None),
        "empty.zorvi": (b"", 1),
    }
    for name, (content, line) in bad.items():
        path = os.path.join(work, name)
        with open(path, "wb") as f:
            f.write(content)
        out = os.path.join(work, "out.sto")
        if os.path.exists(out):
            os.remove(out)
        before = sorted(os.listdir(work))
        done = run([export, path, "-f", "stockholm", "-o", out])
        message = done.stderr.decode("latin-1")
        check(done.returncode == 1, name + ": status 1, not %d" % done.returncode)
        check(re.fullmatch(re.escape("zorvi-export: " + path) + r":(\d+): [^\n]+\n", message)
              is not None, name + ": one line naming the file and the line: " + message)
        if line is not None:
            check(message.split(":")[2] == str(line), name + ": line %d: %s" % (line, message))
        check(not os.path.exists(out), name + ": no output file")
        check(sorted(os.listdir(work)) == before, name + ": nothing left behind")
        check(done.stdout == b"", name + ": nothing on standard output")
    # A failed export leaves an existing output file as it was.
    keep = os.path.join(work, "keep.fa")
    with open(keep, "wb") as f:
        f.write(b"mine\n")
    check(run([export, os.path.join(work, "cut.zorvi"), "-o", keep]).returncode == 1, "cut")
    check(open(keep, "rb").read() == b"mine\n", "the old output file is untouched")
    done = run([export, os.path.join(work, "missing.zorvi")])
    check(done.returncode == 1 and b"missing.zorvi: cannot open" in done.stderr, "a missing file")

    # Output that cannot be written is a failure.
    if os.path.exists("/dev/full"):
        with open("/dev/full", "wb") as full:
            done = run([export, report], stdout=full)
        check(done.returncode == 1 and b"cannot write" in done.stderr, "a full disk is reported")
    done = run([export, report, "-o", os.path.join(work, "no", "such", "dir.fa")])
    check(done.returncode == 1 and done.stderr.count(b"\n") == 1, "an output folder that is missing")

    # Command lines.
    for args in [[], [report, "-f", "nexus"], [report, "-o"], [report, report], ["-q", report]]:
        done = run([export] + args)
        check(done.returncode == 2, "%s: status 2, not %d" % (args, done.returncode))
        check(b"usage: zorvi-export REPORT [-f FORMAT] [-o OUT]" in done.stderr, "usage on stderr")
        check(done.stdout == b"", "nothing on standard output")
    done = run([export, "--help"])
    check(done.returncode == 0 and done.stdout.startswith(b"usage: zorvi-export"), "--help")
    finish(work)


if __name__ == "__main__":
    main()
