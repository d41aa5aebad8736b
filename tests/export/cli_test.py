#!/usr/bin/python3
"""zorvi-export as a user runs it: every format from a real zorvi report, reports of one row,
of width 0 and of 20000 rows, files that are not reports (status 1, one line naming the file
and the line, no output file), inputs that are no file at all or hold an endless line, an output
that would replace the report, bad command lines (status 2), output that cannot be written, a
file-size limit, signals while the output is written, and output names of the longest length.

usage: cli_test.py ZORVI ZORVI_EXPORT EXAMPLES_DIR MAKE_REPORT"""

import os
import re
import resource
import shutil
import signal
import socket
import subprocess
import sys
import time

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

    same_file(export, report, work)
    not_a_file(export, report, work)
    endless_lines(export, work)
    file_size_limit(export, big, work)
    signals(export, work)
    long_output_names(export, report, work)

    # Command lines.
    for args in [[], [report, "-f", "nexus"], [report, "-o"], [report, report], ["-q", report]]:
        done = run([export] + args)
        check(done.returncode == 2, "%s: status 2, not %d" % (args, done.returncode))
        check(b"usage: zorvi-export REPORT [-f FORMAT] [-o OUT]" in done.stderr, "usage on stderr")
        check(done.stdout == b"", "nothing on standard output")
    done = run([export, "--help"])
    check(done.returncode == 0 and done.stdout.startswith(b"usage: zorvi-export"), "--help")
    finish(work)


def one_line(done, name):
    check(done.stderr.count(b"\n") == 1 and done.stderr.startswith(b"zorvi-export: "),
          name + ": one line on standard error: %r" % done.stderr)


def same_file(export, report, work):
    """An output that is the report itself, by any name, is refused and the report kept."""
    before = open(report, "rb").read()
    os.symlink(report, os.path.join(work, "link.zorvi"))
    os.link(report, os.path.join(work, "hard.zorvi"))
    os.mkdir(os.path.join(work, "sub"))
    for out in [report, "./globins.zorvi", "sub/../globins.zorvi", "link.zorvi", "hard.zorvi"]:
        for fmt in ["fasta", "html"]:
            done = run([export, "globins.zorvi", "-f", fmt, "-o", out], cwd=work)
            check(done.returncode == 1, "-o %s: status 1, not %d" % (out, done.returncode))
            one_line(done, "-o " + out)
            check(b"the report being read" in done.stderr, "-o %s: %r" % (out, done.stderr))
            check(open(report, "rb").read() == before, "-o %s: the report is untouched" % out)
    check(os.path.islink(os.path.join(work, "link.zorvi")), "the link stays a link")
    for name in ["link.zorvi", "hard.zorvi"]:
        os.remove(os.path.join(work, name))
    os.rmdir(os.path.join(work, "sub"))


def not_a_file(export, report, work):
    """A device, a FIFO without a writer, a socket or a folder is refused at once."""
    fifo = os.path.join(work, "fifo")
    os.mkfifo(fifo)
    sock_path = os.path.join(work, "sock")
    sock = socket.socket(socket.AF_UNIX)
    sock.bind(sock_path)
    cases = [("/dev/zero", b"not a regular file"), ("/dev/null", b"not a regular file"),
             (fifo, b"not a regular file"), (sock_path, b"not a regular file"),
             (work, b"is a directory")]
    for path, message in cases:
        out = os.path.join(work, "never.fa")
        done = run([export, path, "-o", out], timeout=20)
        check(done.returncode == 1, "%s: status 1, not %d" % (path, done.returncode))
        one_line(done, path)
        check(done.stderr.startswith(b"zorvi-export: " + path.encode() + b": " + message),
              "%s: %r" % (path, done.stderr))
        check(not os.path.exists(out), path + ": no output file")
    sock.close()
    os.remove(sock_path)
    os.remove(fifo)


def endless_lines(export, work):
    """A line longer than any report can hold is refused after a little reading, not read whole:
    here 64 GiB of zero bytes in a sparse file, as the header or as a later block's row."""
    header = b"Zorvi_v.1.0 by Zorvi developers, Nseq=2, AvgLen=4\n"
    block = b">s1 " + b"A" * 70 + b"\n>s2 " + b"A" * 70 + b"\n    " + b"*" * 70 + b"\n>s1 "
    for name, head, line in [("zeros.zorvi", b"", 1), ("row.zorvi", header + block, 5)]:
        path = os.path.join(work, name)
        with open(path, "wb") as f:
            f.write(head)
            f.truncate(64 << 30)
        started = time.monotonic()
        done = run([export, path], timeout=60)
        check(done.returncode == 1, "%s: status 1, not %d" % (name, done.returncode))
        one_line(done, name)
        check(done.stderr.startswith(b"zorvi-export: %s:%d: " % (path.encode(), line)),
              "%s: line %d: %r" % (name, line, done.stderr))
        check(time.monotonic() - started < 30, name + ": refused without reading it all")
        os.remove(path)


def file_size_limit(export, big, work):
    """Under a file-size limit the export fails with a message; no temporary file stays."""
    out = os.path.join(work, "limited.fa")
    with open(out, "wb") as f:
        f.write(b"old\n")
    before = sorted(os.listdir(work))

    def limit():
        resource.setrlimit(resource.RLIMIT_FSIZE, (1 << 20, 1 << 20))

    for fmt in ["fasta", "html"]:
        done = run([export, big, "-f", fmt, "-o", out], preexec_fn=limit)
        check(done.returncode == 1, "%s under ulimit -f: status 1, not %d" % (fmt, done.returncode))
        one_line(done, "ulimit -f")
        check(b"File too large" in done.stderr, "ulimit -f: the reason: %r" % done.stderr)
        check(open(out, "rb").read() == b"old\n", "ulimit -f: the old output is kept")
        check(sorted(os.listdir(work)) == before, "ulimit -f: nothing left behind")
    os.remove(out)


def large_report(path, rows, width):
    """A report of rows x width written fast (every row alike)."""
    unit = b"ACDEFGHIKLMNPQRSTVWY-"
    row = (unit * (width // len(unit) + 1))[:width]
    names = [b">r%06d" % r for r in range(rows)]
    parts = [b"Zorvi_v.1.0 by Zorvi developers, Nseq=%d, AvgLen=%d\n" % (rows, width)]
    for q in range(0, width, 70):
        piece = row[q:q + 70]
        parts.extend(n + b" " + piece + b"\n" for n in names)
        parts.append(b" " * 9 + b"." * len(piece) + b"\n")
    parts.append(b"LCS=1  ID=0/0%  SY=0/0%  SP=-1  PWS=-1  NG=1\n")
    with open(path, "wb") as f:
        f.write(b"".join(parts))


def signals(export, work):
    """SIGINT, SIGTERM or SIGHUP while the export runs: the temporary file is removed, the old
    output kept, and the process ends by that signal (status 128 + signal in a shell). The run is
    stopped (SIGSTOP) as soon as its temporary file shows, so the signal comes while it works."""
    folder = os.path.join(work, "signals")
    os.mkdir(folder)
    report = os.path.join(work, "large.zorvi")
    large_report(report, 2000, 35000)
    out = os.path.join(folder, "out.fa")

    def default_signals():
        for s in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            signal.signal(s, signal.SIG_DFL)

    for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        caught = False
        for attempt in range(10):
            with open(out, "wb") as f:
                f.write(b"old\n")
            proc = subprocess.Popen([export, report, "-o", out], stdout=subprocess.DEVNULL,
                                    stderr=subprocess.PIPE, preexec_fn=default_signals)
            while proc.poll() is None and len(os.listdir(folder)) < 2:
                time.sleep(0.0005)
            proc.send_signal(signal.SIGSTOP)
            if proc.poll() is not None or len(os.listdir(folder)) < 2:
                proc.send_signal(signal.SIGCONT)
                proc.communicate(timeout=120)
                continue  # it ended before the signal could come: once more
            proc.send_signal(sig)
            proc.send_signal(signal.SIGCONT)
            proc.communicate(timeout=120)
            check(proc.returncode == -sig, "%s: ended by the signal, not status %d"
                  % (sig.name, proc.returncode))
            check(os.listdir(folder) == ["out.fa"], "%s: the temporary file is removed: %s"
                  % (sig.name, os.listdir(folder)))
            written = open(out, "rb").read()
            if written != b"old\n":
                # Stopped just as the finished file took the old one's place: once more.
                check(written == run([export, report]).stdout, sig.name + ": a whole output")
                continue
            caught = True
            break
        check(caught, sig.name + ": the run was caught while it worked")
    shutil.rmtree(folder)
    os.remove(report)


def long_output_names(export, report, work):
    """An output name of up to 255 bytes (the longest a folder takes) is written."""
    for length in [247, 248, 250, 255]:
        name = "n" * (length - 3) + ".fa"
        before = sorted(os.listdir(work))
        done = run([export, report, "-o", name], cwd=work)
        check(done.returncode == 0, "a name of %d bytes: %r" % (length, done.stderr))
        check(sorted(os.listdir(work)) == sorted(before + [name]),
              "a name of %d bytes: only the file is added" % length)
        os.remove(os.path.join(work, name))


if __name__ == "__main__":
    main()
