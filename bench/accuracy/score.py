#!/usr/bin/env python3
"""Scores a test alignment against a reference: sum-of-pairs (SP) and total-column (TC).

usage: score.py REFERENCE TEST      prints "SP TC"
       score.py --fasta REFERENCE   writes the reference's sequences (ungapped, upper case) as FASTA

REFERENCE: aligned FASTA, or Stockholm (.sto, may be gzipped). In Stockholm seeds only the
residues in upper case count: lower-case residues and '.' belong to insert columns, which the
reference does not align, so they are in the input but their pairs are not scored.
TEST: aligned FASTA, or a zorvi report (.zorvi: blocks of rows "name row", consensus lines
indented, a header line first and a score line last). Sequences are matched by name.
SP: the reference's aligned residue pairs that the test puts in one column, over all of them.
TC: the reference columns (with two or more scored residues) that the test reproduces whole.
"""
import gzip
import sys


def read_text(path):
    opener = gzip.open if path.endswith(".gz") else open
    with opener(path, "rt") as f:
        return f.read()


def read_alignment(path):
    """Names in order and their rows."""
    text = read_text(path)
    names, rows = [], {}
    if ".sto" in path:
        for line in text.splitlines():
            if not line.strip() or line.startswith("#") or line.startswith("//"):
                continue
            name, row = line.split()
            if name not in rows:
                names.append(name)
                rows[name] = ""
            rows[name] += row
    elif path.endswith(".zorvi"):
        lines = text.splitlines()[1:-1]
        for line in lines:
            if not line.startswith(">"):
                continue
            name, row = line[1:].split()
            if name not in rows:
                names.append(name)
                rows[name] = ""
            rows[name] += row
    else:
        name = None
        for line in text.splitlines():
            if line.startswith(">"):
                name = line[1:].split()[0] if line[1:].split() else ""
                names.append(name)
                rows[name] = ""
            elif name is not None:
                rows[name] += line.strip()
    return names, [rows[n] for n in names]


def sequence_names(names):
    # Stockholm names like "X/10-90" are renamed for the aligners; keep one scheme.
    return ["s%04d" % i for i in range(len(names))]


def residues_of(row):
    return [ch for ch in row if ch not in "-."]


def main():
    if sys.argv[1] == "--fasta":
        names, rows = read_alignment(sys.argv[2])
        for n, row in zip(sequence_names(names), rows):
            print(">%s\n%s" % (n, "".join(residues_of(row)).upper()))
        return
    ref_names, ref_rows = read_alignment(sys.argv[1])
    test_names, test_rows = read_alignment(sys.argv[2])
    test = dict(zip(test_names, test_rows))
    sto = ".sto" in sys.argv[1]
    names = sequence_names(ref_names) if sto else ref_names
    # Column of each residue in the test.
    place = []
    for n, ref_row in zip(names, ref_rows):
        row = test.get(n)
        cols = [c for c, ch in enumerate(row or "") if ch not in "-."]
        if row is None or len(cols) != len(residues_of(ref_row)):
            print("0 0  # %s missing or changed in the test" % n)
            return
        place.append(cols)
    width = len(ref_rows[0])
    counters = [0] * len(ref_rows)
    pairs = hits = 0
    columns = whole = 0
    for c in range(width):
        members = []
        for s, row in enumerate(ref_rows):
            ch = row[c]
            if ch in "-.":
                continue
            k = counters[s]
            counters[s] += 1
            if sto and not ch.isupper():
                continue
            members.append(place[s][k])
        if len(members) < 2:
            continue
        counts = {}
        for m in members:
            counts[m] = counts.get(m, 0) + 1
        pairs += len(members) * (len(members) - 1) // 2
        hits += sum(v * (v - 1) // 2 for v in counts.values())
        columns += 1
        whole += len(counts) == 1
    print("%.3f %.3f" % (hits / pairs if pairs else 0, whole / columns if columns else 0))


if __name__ == "__main__":
    main()
