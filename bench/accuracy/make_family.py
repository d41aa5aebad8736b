#!/usr/bin/env python3
"""Writes a seeded synthetic family and its true alignment.

usage: make_family.py --kind protein|dna --count N --length L --seed S
                      [--divergence D] [--indel-rate R] OUT_PREFIX

A random root sequence evolves down a random binary tree by substitutions, insertions and
deletions; every residue keeps the column of the root residue (or the insertion) it descends
from, so the true alignment is known. Writes OUT_PREFIX.fa (ungapped) and OUT_PREFIX.ref.fa.
"""
import argparse
import random

PROTEIN = "ARNDCQEGHILKMFPSTWYV"
# Background frequencies (percent) of the twenty amino acids, in the order above.
PROTEIN_FREQ = [7.4, 5.2, 4.5, 5.3, 2.5, 3.4, 5.4, 7.4, 2.6, 6.8,
                9.9, 5.8, 2.5, 4.7, 3.9, 5.7, 5.1, 1.3, 3.2, 7.3]
DNA = "ACGT"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--kind", choices=["protein", "dna"], default="protein")
    ap.add_argument("--count", type=int, default=50)
    ap.add_argument("--length", type=int, default=300)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--divergence", type=float, default=0.6)
    ap.add_argument("--indel-rate", type=float, default=0.04)
    ap.add_argument("out")
    a = ap.parse_args()
    rng = random.Random(a.seed)
    letters, weights = (PROTEIN, PROTEIN_FREQ) if a.kind == "protein" else (DNA, [1] * 4)

    def draw():
        return rng.choices(letters, weights)[0]

    # A residue is (column key, letter); keys order the columns of the true alignment.
    root = [(float(i), draw()) for i in range(a.length)]

    def evolve(seq, branch):
        out = []
        for key, ch in seq:
            if rng.random() < branch:
                ch = draw()
            out.append((key, ch))
        events = max(0, int(round(rng.gauss(1, 0.3) * branch * a.indel_rate * len(out))))
        for _ in range(events):
            size = 1 + min(int(rng.expovariate(0.5)), 9)
            at = rng.randrange(len(out) + 1)
            if rng.random() < 0.5 and len(out) > size + 10:
                del out[at:at + size]
            else:
                left = out[at - 1][0] if at > 0 else -1.0
                right = out[at][0] if at < len(out) else left + 2.0
                keys = sorted(left + (right - left) * rng.uniform(0.05, 0.95) for _ in range(size))
                out[at:at] = [(k, draw()) for k in keys]
        return out

    leaves = []

    def descend(seq, members, depth_left):
        if members == 1:
            leaves.append(seq)
            return
        split = rng.randint(1, members - 1)
        for part in (split, members - split):
            branch = depth_left * rng.uniform(0.3, 0.7)
            descend(evolve(seq, branch), part, depth_left - branch)

    descend(root, a.count, a.divergence)
    order = list(range(len(leaves)))
    rng.shuffle(order)
    columns = sorted({k for leaf in leaves for k, _ in leaf})
    at = {k: c for c, k in enumerate(columns)}
    with open(a.out + ".fa", "w") as fa, open(a.out + ".ref.fa", "w") as ref:
        for n, i in enumerate(order):
            name = "s%04d" % n
            fa.write(">%s\n%s\n" % (name, "".join(ch for _, ch in leaves[i])))
            row = ["-"] * len(columns)
            for k, ch in leaves[i]:
                row[at[k]] = ch
            ref.write(">%s\n%s\n" % (name, "".join(row)))


if __name__ == "__main__":
    main()
