#!/usr/bin/env python3
"""Scores a test alignment against a reference: sum-of-pairs (SP) and total-column (TC).

usage: score.py REFERENCE TEST      prints "SP TC"
       score.py --fasta REFERENCE   writes the reference's sequences (ungapped, upper case) as FASTA

REFERENCE: aligned FASTA, Stockholm (.sto), or the columns format of make_family2.py (.cols);
each may be gzipped. Only residues in upper case count: in Stockholm seeds lower-case residues
and '.' belong to insert columns, which the reference does not align, and make_family2.py writes
the residues no other member shares in lower case; so they are in the input but their pairs are
not scored.
TEST: aligned FASTA, or a zorvi report (.zorvi: blocks of rows "name row", consensus lines
indented, a header line first and a score line last). Sequences are matched by name.
SP: the reference's aligned residue pairs that the test puts in one column, over all of them.
TC: the reference columns (with two or more scored residues) that the test reproduces whole.
"""
import gzip
import re
import sys
from collections import Counter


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
                rows[name] = []
            rows[name].append(row)
    elif path.endswith(".zorvi"):
        lines = text.splitlines()[1:-1]
        for line in lines:
            if not line.startswith(">"):
                continue
            name, row = line[1:].split()
            if name not in rows:
                names.append(name)
                rows[name] = []
            rows[name].append(row)
    else:
        name = None
        for line in text.splitlines():
            if line.startswith(">"):
                name = line[1:].split()[0] if line[1:].split() else ""
                names.append(name)
                rows[name] = []
            elif name is not None:
                rows[name].append(line.strip())
    return names, ["".join(rows[n]) for n in names]


RESIDUE_RUN = re.compile(r"[^-.]+")


def placed(row):
    """The row's residues and the column of each."""
    letters, cols = [], []
    for m in RESIDUE_RUN.finditer(row):
        letters.append(m.group())
        cols.extend(range(m.start(), m.end()))
    return "".join(letters), cols


def read_reference(path):
    """Names, residues and, per residue, its reference column or None where the reference
    aligns it to nothing. In aligned FASTA and Stockholm, lower-case residues are aligned to
    nothing; the columns format (.cols) says so with "*" runs."""
    if path.endswith(".cols") or path.endswith(".cols.gz"):
        lines = [line for line in read_text(path).splitlines() if not line.startswith("#")]
        names, residues, columns = [], [], []
        for k in range(0, len(lines) - 2, 3):
            names.append(lines[k][1:].split()[0])
            residues.append(lines[k + 1].strip())
            cols = []
            for run in lines[k + 2].split():
                start, count = run.split(":")
                count = int(count)
                cols.extend([None] * count if start == "*" else range(int(start), int(start) + count))
            if len(cols) != len(residues[-1]):
                raise ValueError("%s: %s has %d residues and %d columns"
                                 % (path, names[-1], len(residues[-1]), len(cols)))
            columns.append(cols)
        return names, residues, columns
    names, rows = read_alignment(path)
    residues, columns = [], []
    for row in rows:
        letters, cols = placed(row)
        residues.append(letters)
        columns.append([c if ch.isupper() else None for ch, c in zip(letters, cols)])
    return names, residues, columns


def sequence_names(names):
    # Stockholm names like "X/10-90" are renamed for the aligners; keep one scheme.
    return ["s%04d" % i for i in range(len(names))]


def main():
    if sys.argv[1] == "--fasta":
        names, residues, _ = read_reference(sys.argv[2])
        if ".sto" in sys.argv[2]:
            names = sequence_names(names)
        for n, letters in zip(names, residues):
            print(">%s\n%s" % (n, letters.upper()))
        return
    reference = Reference(sys.argv[1])
    result = reference.score(sys.argv[2])
    if isinstance(result, str):
        print("0 0  # %s" % result)
        return
    print("%.3f %.3f" % result)


class Reference:
    """A reference read once, to score any number of test alignments against it."""

    def __init__(self, path):
        ref_names, self.residues, self.columns = read_reference(path)
        self.names = sequence_names(ref_names) if ".sto" in path else ref_names

    def score(self, test_path):
        """(SP, TC), or a message saying why the test cannot be scored."""
        test_names, test_rows = read_alignment(test_path)
        test = dict(zip(test_names, test_rows))
        # Every scored residue: (its reference column, its test column).
        pairs_of = Counter()
        for n, letters, ref_cols in zip(self.names, self.residues, self.columns):
            row = test.get(n)
            test_cols = placed(row)[1] if row is not None else []
            if row is None or len(test_cols) != len(letters):
                return "%s missing or changed in the test" % n
            pairs_of.update((r, t) for r, t in zip(ref_cols, test_cols) if r is not None)
        # Per reference column: its scored residues, and how many of them the largest test
        # column holds (every one of them, for the column to be reproduced whole).
        members, kept = Counter(), Counter()
        pairs = hits = 0
        for (r, _), v in pairs_of.items():
            members[r] += v
            hits += v * (v - 1) // 2
            kept[r] = max(kept[r], v)
        columns = whole = 0
        for r, m in members.items():
            if m < 2:
                continue
            pairs += m * (m - 1) // 2
            columns += 1
            whole += kept[r] == m
        return (hits / pairs if pairs else 0.0, whole / columns if columns else 0.0)

if __name__ == "__main__":
    main()
