#!/usr/bin/env python3
"""Checks of the accuracy tools: the scorer against a plain column-by-column twin, the second
generator's families against their own true alignments, and the split of the reference set.

    /usr/bin/python3 bench/accuracy/test_tools.py      (standard library only; a few seconds)
"""
import os
import random
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # no __pycache__ beside the scripts
sys.path.insert(0, HERE)
import harness  # noqa: E402
import score  # noqa: E402


def plain_score(ref_rows, test_rows, upper_only):
    """SP and TC the plain way: walk the reference column by column, find where the test puts
    each scored residue, and count the pairs it keeps together."""
    place = []
    for ref, test in zip(ref_rows, test_rows):
        cols = [c for c, ch in enumerate(test) if ch not in "-."]
        assert len(cols) == sum(ch not in "-." for ch in ref)
        place.append(cols)
    counters = [0] * len(ref_rows)
    pairs = hits = columns = whole = 0
    for c in range(len(ref_rows[0])):
        members = []
        for s, row in enumerate(ref_rows):
            ch = row[c]
            if ch in "-.":
                continue
            k = counters[s]
            counters[s] += 1
            if upper_only and not ch.isupper():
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
    return (hits / pairs if pairs else 0.0, whole / columns if columns else 0.0)


def random_rows(rng, residues, width):
    """Each sequence of `residues` spread over `width` columns at random places."""
    rows = []
    for letters in residues:
        cols = sorted(rng.sample(range(width), len(letters)))
        row = ["-"] * width
        for c, ch in zip(cols, letters):
            row[c] = ch
        rows.append("".join(row))
    return rows


def write_fasta(path, names, rows):
    with open(path, "w") as f:
        for n, r in zip(names, rows):
            f.write(">%s\n%s\n" % (n, r))


def columns_file(path, names, rows):
    """The columns format of a FASTA reference: lower-case residues become "*" runs."""
    with open(path, "w") as f:
        f.write("# test\n")
        for n, row in zip(names, rows):
            letters = [ch for ch in row if ch != "-"]
            cols = [c if ch.isupper() else None for c, ch in enumerate(row) if ch != "-"]
            tokens = ["*:1" if c is None else "%d:1" % c for c in cols]
            f.write(">%s\n%s\n%s\n" % (n, "".join(letters).upper(), " ".join(tokens)))


class ScorerTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.dir, True)

    def test_matches_the_plain_twin_on_random_alignments(self):
        rng = random.Random(7)
        for trial in range(60):
            count = rng.randint(2, 9)
            residues = ["".join(rng.choice("ACDEFGHIKLMNPQRSTVWY")
                                for _ in range(rng.randint(1, 25))) for _ in range(count)]
            # Some references leave residues unscored (lower case), as inserts do.
            if trial % 3 == 0:
                residues = ["".join(ch.lower() if rng.random() < 0.2 else ch for ch in r)
                            for r in residues]
            longest = max(len(r) for r in residues)
            ref_rows = random_rows(rng, residues, longest + rng.randint(0, 12))
            # A test close to the reference (a few residues moved) or anywhere at all.
            width = longest + rng.randint(0, 12)
            test_rows = random_rows(rng, [r.upper() for r in residues], width)
            if trial % 2 == 0:
                test_rows = [r.upper() for r in ref_rows]
                for _ in range(rng.randint(0, 3)):
                    s = rng.randrange(count)
                    row = list(test_rows[s]) + ["-"]
                    c = rng.randrange(len(row) - 1)
                    if row[c] != "-" and row[c + 1] == "-":
                        row[c], row[c + 1] = "-", row[c]
                    test_rows[s] = "".join(row)
                test_rows = [r.ljust(max(map(len, test_rows)), "-") for r in test_rows]
            names = ["s%04d" % k for k in range(count)]
            ref, test, cols = (os.path.join(self.dir, x) for x in ("r.fa", "t.fa", "r.cols"))
            write_fasta(ref, names, ref_rows)
            write_fasta(test, names, test_rows)
            columns_file(cols, names, ref_rows)
            want = plain_score(ref_rows, test_rows, upper_only=True)
            for path in (ref, cols):
                got = score.Reference(path).score(test)
                self.assertAlmostEqual(got[0], want[0], places=12, msg=(trial, path))
                self.assertAlmostEqual(got[1], want[1], places=12, msg=(trial, path))

    def test_cases(self):
        ref = ["AC-GT", "A-CG-", "ACCGT"]
        names = ["s0000", "s0001", "s0002"]
        cases = [
            # test rows, (SP, TC) or the start of the message
            (ref, (1.0, 1.0)),
            # s0001's C one column to the left: two of the pairs in its column are lost.
            (["AC-GT", "AC-G-", "ACCGT"], (8 / 9, 4 / 5)),
            # every residue in a column of its own
            (["A----C---G---T------", "-A-----C---G--------",
              "--A----C-C---G--T---"], (0.0, 0.0)),
            (["AC-GT", "ACCG-", "ACCGT"], "s0001 missing or changed"),
            (["AC-GT", "ACCGT"], "s0001 missing or changed"),
        ]
        r = os.path.join(self.dir, "r.fa")
        write_fasta(r, names, ref)
        for rows, want in cases:
            t = os.path.join(self.dir, "t.fa")
            write_fasta(t, names[:len(rows)] if len(rows) == 3 else ["s0000", "s0002"], rows)
            got = score.Reference(r).score(t)
            if isinstance(want, str):
                self.assertTrue(isinstance(got, str) and got.startswith(want), (rows, got))
            else:
                self.assertAlmostEqual(got[0], want[0], msg=rows)
                self.assertAlmostEqual(got[1], want[1], msg=rows)


class SecondGeneratorTest(unittest.TestCase):
    def make(self, *args):
        work = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, work, True)
        out = os.path.join(work, "f")
        subprocess.run([sys.executable, os.path.join(HERE, "make_family2.py")] + list(args) +
                       [out], check=True)
        return out

    def read(self, path):
        names, rows = score.read_alignment(path)
        return names, rows

    def test_reference_holds_the_input_and_leaves_the_unshared_residues_alone(self):
        settings = [
            ["--kind", "protein", "--count", "60", "--length", "80", "--seed", "3"],
            ["--kind", "dna", "--count", "40", "--length", "120", "--seed", "4"],
            ["--count", "30", "--length", "60", "--seed", "5", "--extend", "0.5",
             "--unrelated", "4", "--fragments", "0.3", "--indel-rate", "0.2"],
            ["--count", "2", "--length", "10", "--seed", "6", "--unrelated", "0"],
        ]
        for args in settings:
            out = self.make(*args)
            names, seqs = self.read(out + ".fa")
            ref_names, rows = self.read(out + ".ref.fa")
            self.assertEqual(names, ref_names, args)
            self.assertEqual(len(names), int(args[args.index("--count") + 1]), args)
            self.assertEqual(len(set(map(len, rows))), 1, args)
            for s, r in zip(seqs, rows):
                self.assertEqual(r.replace("-", "").upper(), s, args)
            # A lower-case residue (an extension or an unrelated member) is alone in its column.
            for c in range(len(rows[0])):
                column = [r[c] for r in rows if r[c] != "-"]
                self.assertTrue(column, (args, c))
                if any(ch.islower() for ch in column):
                    self.assertEqual(len(column), 1, (args, c))
            if "--unrelated" in args:
                wholly_lower = sum(1 for r in rows if r.replace("-", "").islower())
                self.assertEqual(wholly_lower, int(args[args.index("--unrelated") + 1]), args)

    def test_same_seed_same_family_and_both_reference_forms_agree(self):
        args = ["--count", "50", "--length", "70", "--seed", "11"]
        a, b = self.make(*args), self.make(*args, "--ref-format", "columns")
        c = self.make("--count", "50", "--length", "70", "--seed", "12")
        with open(a + ".fa") as f, open(b + ".fa") as g, open(c + ".fa") as h:
            first = f.read()
            self.assertEqual(first, g.read())
            self.assertNotEqual(first, h.read())
        self.assertFalse(os.path.exists(b + ".ref.fa"))
        # The generator's own FASTA reference, the input itself and a random alignment score
        # alike against both forms.
        rng = random.Random(1)
        names, seqs = self.read(a + ".fa")
        rand = os.path.join(os.path.dirname(a), "rand.fa")
        write_fasta(rand, names, random_rows(rng, seqs, max(map(len, seqs)) + 20))
        for test in (a + ".ref.fa", a + ".fa", rand):
            self.assertEqual(score.Reference(a + ".ref.fa").score(test),
                             score.Reference(b + ".ref.cols").score(test), test)
        self.assertEqual(score.Reference(b + ".ref.cols").score(a + ".ref.fa"), (1.0, 1.0))


class SplitTest(unittest.TestCase):
    def test_halves_follow_the_fixed_split(self):
        half = {f.name: f.half for f in harness.all_families()}
        tune = ["Pkinase", "fn3", "3box", "XYPPX", "LuxC", "RRM-1"]
        heldout = ["globins4", "MADE1", "PSE", "20aa", "Caudal-act", "Patched", "SMC-N"]
        for name in tune:
            self.assertEqual(half[name], "tune", name)
        for name in heldout:
            self.assertEqual(half[name], "heldout", name)
        for f in harness.all_families():
            if f.origin.startswith("make_family"):
                seed = int(f.source[1].split("--seed ")[1].split()[0])
                self.assertEqual(f.half, "tune" if seed % 2 else "heldout", f.name)
        curated = sorted(name for name, *_ in harness.CURATED)
        self.assertEqual([half[n] for n in curated],
                         ["tune" if k % 2 == 0 else "heldout" for k in range(len(curated))])
        for name, *_, fixed in harness.CURATED_FIXED:
            self.assertEqual(half[name], fixed, name)
        names = [f.name for f in harness.all_families()]
        self.assertEqual(len(names), len(set(names)), "family names are unique")
        self.assertTrue(all(half[n] == "tune" for n in harness.QUICK), "--quick tunes only")


if __name__ == "__main__":
    unittest.main()
