#!/usr/bin/python3
"""Writes a synthetic report in zorvi's format: seeded random rows of a family (protein or DNA)
with gaps, names padded to the longest, blocks of 70 columns, consensus marks, a score line.
For tests and measurements at sizes a real run would take long to produce."""

import argparse
import random


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rows", type=int, required=True)
    parser.add_argument("--width", type=int, required=True)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--alphabet", choices=["protein", "dna"], default="protein")
    parser.add_argument("out")
    args = parser.parse_args()
    rng = random.Random(args.seed)
    letters = "ACDEFGHIKLMNPQRSTVWY" if args.alphabet == "protein" else "ACGT"
    # One ancestor, each row a copy with a few substitutions and gaps: columns stay family-like.
    ancestor = bytes(ord(rng.choice(letters)) for _ in range(args.width))
    names, rows = [], []
    gapped = bytearray(args.width)
    varied = bytearray(args.width)
    for r in range(args.rows):
        names.append(">seq%d_%s" % (r + 1, "x" * rng.randrange(4)))
        row = bytearray(ancestor)
        for _ in range(args.width // 40 + 1):
            c = rng.randrange(args.width)
            row[c] = ord(rng.choice(letters))
            varied[c] |= row[c] != ancestor[c]
        for _ in range(args.width // 60 + 1):
            c = rng.randrange(args.width)
            row[c] = ord("-")
            gapped[c] = 1
        rows.append(bytes(row))
    width = max(len(n) for n in names)
    padded = [n.ljust(width).encode() for n in names]
    marks = bytes(ord(".") if gapped[c] else ord(":") if varied[c] else ord("*")
                  for c in range(args.width))
    letters_total = sum(args.width - row.count(b"-") for row in rows)
    with open(args.out, "wb") as out:
        out.write(b"Zorvi_v.1.0 by Zorvi developers, Nseq=%d, AvgLen=%d\n"
                  % (args.rows, round(letters_total / args.rows)))
        for q in range(0, args.width, 70):
            for name, row in zip(padded, rows):
                out.write(name + b" " + row[q:q + 70] + b"\n")
            if args.rows > 1:
                out.write(b" " * (width + 1) + marks[q:q + 70] + b"\n")
        out.write(b"LCS=1  ID=0/0%  SY=0/0%  SP=-1  PWS=-1  NG=1\n")


if __name__ == "__main__":
    main()
