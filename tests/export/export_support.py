"""Helpers shared by the script tests of zorvi-export: running programs, reading zorvi's report
and a FASTA file the plain way, and scratch folders."""

import os
import shutil
import subprocess
import sys
import tempfile

SKIP = 77  # CTest's SKIP_RETURN_CODE for these tests


def run(args, timeout=120, **kw):
    kw.setdefault("stdout", subprocess.PIPE)
    kw.setdefault("stderr", subprocess.PIPE)
    return subprocess.run(args, timeout=timeout, **kw)


def scratch(name):
    """A fresh folder of this test run; removed by finish() when the test passes."""
    return tempfile.mkdtemp(prefix="zorvi-test-%s-" % name)


def finish(path):
    shutil.rmtree(path, ignore_errors=True)
    print("ok")


def read_report(path):
    """(names, rows, consensus) of a report, names without padding, as bytes."""
    with open(path, "rb") as f:
        lines = f.read().split(b"\n")
    assert lines[-1] == b"", "a report ends with a line feed"
    lines = lines[:-1]
    nseq = int(lines[0].rsplit(b"Nseq=", 1)[1].split(b",")[0])
    body = lines[1:-1]
    per_block = nseq + (1 if nseq > 1 else 0)
    assert len(body) % per_block == 0
    if not body:
        return [b""] * nseq, [b""] * nseq, b""
    if nseq > 1:
        column = len(body[nseq]) - len(body[nseq].lstrip(b" "))
    else:
        column = body[0].index(b" ") + 1
    names = [body[r][:column - 1].rstrip(b" ") for r in range(nseq)]
    rows = [b""] * nseq
    consensus = b""
    for q in range(0, len(body), per_block):
        for r in range(nseq):
            rows[r] += body[q + r][column:]
        if nseq > 1:
            consensus += body[q + nseq][column:]
    return names, rows, consensus


def read_fasta(path):
    """(names, sequences) as zorvi reads them: a name up to the first blank, residues upper-cased."""
    names, seqs = [], []
    with open(path, "rb") as f:
        for line in f.read().split(b"\n")[:-1]:
            line = line.rstrip(b"\r")
            if line.startswith(b">"):
                names.append(line.split(b" ")[0])
                seqs.append(b"")
            else:
                seqs[-1] += line.upper()
    return names, seqs


def check(condition, message):
    if not condition:
        print("FAILED: " + message)
        sys.exit(1)
