#!/usr/bin/env python3
"""Writes a seeded synthetic family and its true alignment: a model unlike make_family.py's.

usage: make_family2.py --kind protein|dna --count N --length L --seed S [options] OUT_PREFIX

The members are the leaves of an ultrametric tree of random splits: every clade is cut in two at
a uniformly drawn point, and a clade of m members sits at height H * (ln m / ln N) ** shape (a
little randomised), so most members have a close relative and the deepest splits are far apart.
A random root sequence evolves down the tree:
  - substitutions from a reversible rate matrix (protein: exchangeabilities from overlapping
    physico-chemical classes, written below as numbers; DNA: transitions faster than
    transversions), with a gamma-distributed rate at every site that its descendants inherit;
  - insertions and deletions with lengths from a power law (P(k) ~ k ** -zipf, k up to
    --max-indel); an insertion is a fresh random stretch that only the lineage below carries, so
    the true alignment is many times wider than a sequence.
The leaves are then changed:
  - --extend: a share of members get a long fresh stretch at one or both ends;
  - --fragments: a share of members are cut to a contiguous part (a quarter to three quarters);
  - --unrelated: that many random sequences of about the same length join the family.
Extensions and unrelated sequences are residues no other member shares: in the reference they
sit in columns of their own and are written in lower case, so no reference pair holds them and
the scorer counts none of them; they are in the input (upper case) to mislead the aligners.

Writes OUT_PREFIX.fa (ungapped) and OUT_PREFIX.ref.fa (the true alignment), members in shuffled
order named s0000, s0001, ... The true alignment of a large family is far too wide for aligned
FASTA (20,000 members: some 300,000 columns); it is then written as OUT_PREFIX.ref.cols instead
(score.py reads both): a header line starting with '#', then per member three lines: ">name",
its residues, and its residues' columns as runs "C:N" (N residues in columns C to C+N-1) or "*:N"
(N residues no other member shares). With --stats it prints to standard error the mean and lowest
identity over the columns both members of a pair share (on a sample of pairs of related members),
the reference width and the mean length.

The default (--divergence 1.0, --indel-rate 0.05) gives a mean pairwise identity of about 0.48,
the lowest pairs near 0.3, and a true alignment some 40 times wider than a sequence at 2,000
members (leaving out the unshared residues). Fewer, more even indels and a deeper tree go lower:
--divergence 2.5 --indel-rate 0.03 --gamma 1.5 gives about 0.25, --divergence 3 --gamma 2
--indel-rate 0.03 about 0.19. bench/accuracy/families2.txt lists the standard families.
"""
import argparse
import itertools
import math
import random
import sys

PROTEIN = "ARNDCQEGHILKMFPSTWYV"
# Background frequencies (percent) of the twenty amino acids, in the order above.
PROTEIN_FREQ = [7.4, 5.2, 4.5, 5.3, 2.5, 3.4, 5.4, 7.4, 2.6, 6.8,
                9.9, 5.8, 2.5, 4.7, 3.9, 5.7, 5.1, 1.3, 3.2, 7.3]
# Classes of amino acids that replace one another more often than others: every pair in a class
# gains the class's bonus on a base exchangeability of 1.
PROTEIN_CLASSES = [
    ("ILVM", 6.0), ("IV", 3.0), ("LM", 3.0), ("FYW", 4.0), ("FY", 4.0), ("HY", 2.0),
    ("KRH", 3.0), ("KR", 4.0), ("DENQ", 3.0), ("DE", 4.0), ("NQ", 2.0), ("ND", 2.0),
    ("QE", 2.0), ("STAG", 2.0), ("ST", 4.0), ("AS", 2.0), ("NS", 1.0), ("FLIM", 1.5),
]
# Cysteine, tryptophan and proline are replaced more rarely than the rest.
PROTEIN_SLOW = {"C": 0.4, "W": 0.4, "P": 0.6}
DNA = "ACGT"
DNA_FREQ = [0.3, 0.2, 0.2, 0.3]


def exchangeabilities(kind, kappa):
    letters = PROTEIN if kind == "protein" else DNA
    n = len(letters)
    s = [[0.0] * n for _ in range(n)]
    for i, j in itertools.permutations(range(n), 2):
        a, b = letters[i], letters[j]
        if kind == "protein":
            v = 1.0 + sum(bonus for cls, bonus in PROTEIN_CLASSES if a in cls and b in cls)
            v *= PROTEIN_SLOW.get(a, 1.0) * PROTEIN_SLOW.get(b, 1.0)
        else:
            transition = {a, b} in ({"A", "G"}, {"C", "T"})
            v = kappa if transition else 1.0
        s[i][j] = v
    return s


class Model:
    """A reversible rate matrix Q[i][j] = s[i][j] * pi[j], scaled to one expected substitution
    per site per unit of time, simulated by uniformisation: events come at the highest outgoing
    rate, and each one moves letter i to j with probability Q[i][j] / mu (or leaves it)."""

    def __init__(self, kind, kappa):
        self.letters = PROTEIN if kind == "protein" else DNA
        freq = PROTEIN_FREQ if kind == "protein" else DNA_FREQ
        total = sum(freq)
        self.pi = [f / total for f in freq]
        s = exchangeabilities(kind, kappa)
        n = len(self.letters)
        q = [[s[i][j] * self.pi[j] for j in range(n)] for i in range(n)]
        out = [sum(row) for row in q]
        scale = sum(p * o for p, o in zip(self.pi, out))
        q = [[v / scale for v in row] for row in q]
        out = [o / scale for o in out]
        self.mu = max(out)
        # Per letter: cumulative weights over the letters, staying put included.
        self.jump = []
        for i in range(n):
            row = [q[i][j] / self.mu for j in range(n)]
            row[i] = 1.0 - out[i] / self.mu
            self.jump.append(list(itertools.accumulate(row)))
        self.cum_pi = list(itertools.accumulate(self.pi))
        self.index = {c: k for k, c in enumerate(self.letters)}


def poisson(rng, mean):
    if mean <= 0:
        return 0
    if mean > 40:
        return max(0, int(round(rng.gauss(mean, math.sqrt(mean)))))
    limit, k, p = math.exp(-mean), 0, rng.random()
    while p > limit:
        k += 1
        p *= rng.random()
    return k


def runs(ids, column, unscored):
    """A member's residues as runs: "C:N" for N residues in columns C to C+N-1 of the true
    alignment, "*:N" for N residues that no other member shares."""
    out = []
    start = count = None
    for i in ids:
        c = None if i in unscored else column[i]
        if count and (c is None if start is None else c == start + count):
            count += 1
            continue
        if count:
            out.append("%s:%d" % ("*" if start is None else start, count))
        start, count = c, 1
    if count:
        out.append("%s:%d" % ("*" if start is None else start, count))
    return out


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--kind", choices=["protein", "dna"], default="protein")
    ap.add_argument("--count", type=int, default=200)
    ap.add_argument("--length", type=int, default=150)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--divergence", type=float, default=1.0,
                    help="height of the tree: expected substitutions per site, root to leaf")
    ap.add_argument("--shape", type=float, default=1.0,
                    help="clade heights follow (ln size / ln N) ** shape: larger, closer relatives")
    ap.add_argument("--gamma", type=float, default=0.8,
                    help="shape of the gamma distribution of site rates (smaller, more varied)")
    ap.add_argument("--kappa", type=float, default=2.5, help="DNA: transition / transversion rate")
    ap.add_argument("--indel-rate", type=float, default=0.05,
                    help="insertion and deletion events per site per unit of time")
    ap.add_argument("--zipf", type=float, default=1.7, help="power of the indel length law")
    ap.add_argument("--max-indel", type=int, default=60)
    ap.add_argument("--extend", type=float, default=0.1,
                    help="share of members with a long terminal extension")
    ap.add_argument("--fragments", type=float, default=0.1,
                    help="share of members cut to a fragment")
    ap.add_argument("--unrelated", type=int, default=-1,
                    help="unrelated sequences added (default: count / 100, at most 20)")
    ap.add_argument("--ref-format", choices=["auto", "fasta", "columns"], default="auto",
                    help="the true alignment as aligned FASTA (OUT.ref.fa) or as columns "
                    "(OUT.ref.cols); auto: columns when the FASTA would pass 200 MB")
    ap.add_argument("--stats", action="store_true")
    ap.add_argument("out")
    a = ap.parse_args()
    if a.count < 2 or a.length < 10:
        sys.exit("make_family2.py: --count must be at least 2 and --length at least 10")
    rng = random.Random(a.seed)
    model = Model(a.kind, a.kappa)
    letters, cum_pi = model.letters, model.cum_pi
    unrelated = a.unrelated if a.unrelated >= 0 else min(20, a.count // 100)
    related = max(2, a.count - unrelated)

    # Every residue that ever exists has an id; its column order key and site rate are kept by
    # id. Keys are integers with wide gaps so that nested insertions always find room between
    # two neighbours; an insertion's keys are drawn at random inside the gap, so that two
    # lineages inserting at the same place still get columns of their own.
    gap_bits = 1024
    keys, rates = [], []

    def new_residues(left, right, count):
        span = right - left - 1
        chosen = sorted(left + 1 + rng.randrange(span) for _ in range(count))
        first = len(keys)
        keys.extend(chosen)
        rates.extend(rng.gammavariate(a.gamma, 1.0 / a.gamma) for _ in range(count))
        return list(range(first, first + count))

    def draw_letters(count):
        return rng.choices(range(len(letters)), cum_weights=cum_pi, k=count)

    low, high = 0, (a.length + 1) << gap_bits
    root_ids = list(range(a.length))
    keys.extend((i + 1) << gap_bits for i in range(a.length))
    rates.extend(rng.gammavariate(a.gamma, 1.0 / a.gamma) for _ in range(a.length))
    root = (root_ids, draw_letters(a.length))

    indel_sizes = list(range(1, a.max_indel + 1))
    indel_cum = list(itertools.accumulate(k ** -a.zipf for k in indel_sizes))

    def evolve(seq, t):
        ids, lets = list(seq[0]), list(seq[1])
        if t <= 0:
            return ids, lets
        # Substitutions: events at rate mu * site rate, placed by rate.
        cum = list(itertools.accumulate(rates[i] for i in ids))
        events = poisson(rng, model.mu * t * cum[-1])
        if events:
            for site in rng.choices(range(len(ids)), cum_weights=cum, k=events):
                lets[site] = rng.choices(range(len(letters)), cum_weights=model.jump[lets[site]])[0]
        # Insertions and deletions, their lengths from the power law.
        for _ in range(poisson(rng, a.indel_rate * t * len(ids))):
            size = rng.choices(indel_sizes, cum_weights=indel_cum)[0]
            if rng.random() < 0.5:
                # A deletion lies wholly inside the sequence (so that it takes as much as an
                # insertion adds) and never takes it below a third of the root's length.
                size = min(size, len(ids) - a.length // 3)
                if size > 0:
                    at = rng.randrange(len(ids) - size + 1)
                    del ids[at:at + size]
                    del lets[at:at + size]
            else:
                at = rng.randrange(len(ids) + 1)
                left = keys[ids[at - 1]] if at > 0 else low
                right = keys[ids[at]] if at < len(ids) else high
                ids[at:at] = new_residues(left, right, size)
                lets[at:at] = draw_letters(size)
        return ids, lets

    log_n = math.log(related)

    def height(members, parent):
        if members == 1:
            return 0.0
        h = a.divergence * (math.log(members) / log_n) ** a.shape * rng.uniform(0.75, 1.0)
        return min(h, parent * 0.95)

    leaves = []
    # Depth first, one clade at a time: (sequence at the clade's top, members, height there).
    stack = [(root, related, a.divergence)]
    while stack:
        seq, members, h = stack.pop()
        if members == 1:
            leaves.append(seq)
            continue
        split = rng.randint(1, members - 1)
        for part in (split, members - split):
            hc = height(part, h)
            stack.append((evolve(seq, h - hc), part, hc))

    unscored = set()

    def fresh(left, right, count):
        ids = new_residues(left, right, count)
        unscored.update(ids)
        return ids, draw_letters(count)

    members = []
    for ids, lets in leaves:
        ids, lets = list(ids), list(lets)
        r = rng.random()
        if r < a.fragments and len(ids) > 20:
            part = int(len(ids) * rng.uniform(0.25, 0.75))
            at = rng.randrange(len(ids) - part + 1)
            ids, lets = ids[at:at + part], lets[at:at + part]
        elif r < a.fragments + a.extend:
            for end in rng.choice(["left", "right", "both"]).replace("both", "left right").split():
                size = int(a.length * rng.uniform(0.3, 1.0))
                if end == "left":
                    new_ids, new_lets = fresh(low, keys[ids[0]], size)
                    ids, lets = new_ids + ids, new_lets + lets
                else:
                    new_ids, new_lets = fresh(keys[ids[-1]], high, size)
                    ids, lets = ids + new_ids, lets + new_lets
        members.append((ids, lets))
    for _ in range(unrelated):
        size = max(10, int(a.length * rng.uniform(0.7, 1.3)))
        members.append(fresh(low, high, size))

    order = list(range(len(members)))
    rng.shuffle(order)
    used = sorted({i for ids, _ in members for i in ids}, key=keys.__getitem__)
    column = {i: c for c, i in enumerate(used)}
    width = len(used)
    digits = max(4, len(str(len(members) - 1)))
    compact = a.ref_format == "columns" or (a.ref_format == "auto" and
                                            width * len(members) > 200_000_000)
    with open(a.out + ".fa", "w") as fa, \
            open(a.out + (".ref.cols" if compact else ".ref.fa"), "w") as ref:
        if compact:
            ref.write("# true alignment columns: %d members, %d columns\n" % (len(members), width))
        for n, m in enumerate(order):
            ids, lets = members[m]
            name = "s%0*d" % (digits, n)
            text = "".join(letters[k] for k in lets)
            fa.write(">%s\n%s\n" % (name, text))
            if compact:
                ref.write(">%s\n%s\n%s\n" % (name, text, " ".join(runs(ids, column, unscored))))
                continue
            row = bytearray(b"-" * width)
            for i, ch in zip(ids, text):
                row[column[i]] = ord(ch.lower() if i in unscored else ch)
            ref.write(">%s\n%s\n" % (name, row.decode()))

    if a.stats:
        scored = [m for m in members[:len(leaves)]]
        ident = []
        for _ in range(min(3000, len(scored) * (len(scored) - 1) // 2)):
            x, y = rng.sample(range(len(scored)), 2)
            lx = {i: c for i, c in zip(*scored[x]) if i not in unscored}
            same = shared = 0
            for i, c in zip(*scored[y]):
                if i in lx:
                    shared += 1
                    same += lx[i] == c
            if shared >= 30:
                ident.append(same / shared)
        mean_len = sum(len(ids) for ids, _ in members) / len(members)
        own = sum(1 for i in used if i not in unscored)
        print("identity mean %.3f lowest %.3f (%d pairs); width %d (%d without the unshared "
              "residues), mean length %.1f (%.1f x)"
              % (sum(ident) / len(ident), min(ident), len(ident), width, own, mean_len,
                 own / mean_len), file=sys.stderr)


if __name__ == "__main__":
    main()
