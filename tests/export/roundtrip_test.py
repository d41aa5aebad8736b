#!/usr/bin/python3
"""Round trips through readers written elsewhere: Biopython's AlignIO reads every text format
back (rows with gaps equal the report's, rows without gaps equal the input upper-cased, names
as documented), and HMMER's hmmbuild builds a profile from the Stockholm, aligned FASTA and
Clustal files with the report's number of sequences and alignment length.

usage: roundtrip_test.py ZORVI ZORVI_EXPORT EXAMPLES_DIR"""

import os
import random
import re
import shutil
import sys

from export_support import finish, SKIP, check, read_fasta, read_report, run, scratch

try:
    from Bio import AlignIO
except ImportError:
    print("Biopython is missing (Debian python3-biopython)")
    sys.exit(SKIP)
HMMBUILD = shutil.which("hmmbuild")
if HMMBUILD is None:
    print("hmmbuild is missing (Debian hmmer)")
    sys.exit(SKIP)

BIO_FORMATS = {"fasta": "fasta", "clustal": "clustal", "stockholm": "stockholm",
               "phylip": "phylip-relaxed"}
HMM_FORMATS = {"stockholm": "stockholm", "fasta": "afa", "clustal": "clustal"}


def token_names(names, stockholm):
    """The names as Clustal, PHYLIP (and, with stockholm, Stockholm) files get them."""
    out, seen = [], set()
    for r, raw in enumerate(names):
        name = raw[1:] if raw.startswith(b">") else raw
        name = name or b"row%d" % (r + 1)
        name = bytes(c if 0x21 <= c <= 0x7E else ord("_") for c in name)
        if stockholm and name[:1] in (b"#", b"/"):
            name = b"_" + name[1:]
        while name in seen:
            name += b"_%d" % (r + 1)
        seen.add(name)
        out.append(name.decode("ascii"))
    return out


def dna_family(path):
    rng = random.Random(5)
    ancestor = "".join(rng.choice("ACGT") for _ in range(180))
    with open(path, "w") as f:
        for i in range(8):
            seq = list(ancestor)
            for _ in range(20):
                seq[rng.randrange(len(seq))] = rng.choice("ACGT")
            for _ in range(4):
                del seq[rng.randrange(len(seq))]
            text = "".join(seq)
            f.write(">dna%d sample %d\n" % (i, i))
            # Lower case and several lines: the report holds the residues upper-cased.
            f.write(text[:70].lower() + "\n" + text[70:] + "\n")


def odd_names(path):
    with open(path, "wb") as f:
        f.write(b">a\tb with a tab\nMKVLAAGIVGLLLAWQ\n"
                b">dup\nMKVLSAGIVGLLAWQ\n"
                b">dup\nMKVLAAGIVLLAWQE\n"
                b">#hash\nMRVLAAGIVGLWQ\n"
                b">//slash\nMKVLAAGIVGLAWQ\n"
                b"> empty name\nMKVIAAGIVGLLAWQ\n"
                # Names of 16 and 30 bytes: as long as a Clustal name column, and longer.
                b">sixteen_bytes_16\nMKVLAAGIVGLLAWQE\n"
                b">a_name_of_thirty_bytes_long_30\nMKVLAAGIVGLLWQE\n")


def check_biopython(fmt, path, names, rows, consensus, sequences):
    alignment = AlignIO.read(path, BIO_FORMATS[fmt])
    label = "%s (%s)" % (os.path.basename(path), fmt)
    check(len(alignment) == len(rows), label + ": number of rows")
    for r, record in enumerate(alignment):
        check(str(record.seq).encode() == rows[r], label + ": row %d equals the report's" % r)
        check(str(record.seq).replace("-", "").encode() == sequences[r],
              label + ": row %d without gaps equals the input upper-cased" % r)
    got = [record.description if fmt == "fasta" else record.id for record in alignment]
    if fmt == "fasta":
        expected = [(n[1:] if n.startswith(b">") else n).decode("latin-1") or "row%d" % (r + 1)
                    for r, n in enumerate(names)]
    else:
        expected = token_names(names, fmt == "stockholm")
    check(got == expected, label + ": names %s, expected %s" % (got, expected))
    annotations = getattr(alignment, "column_annotations", {})
    if fmt == "clustal":
        check(annotations.get("clustal_consensus") == consensus.decode(),
              label + ": the conservation line holds the consensus marks")
    if fmt == "stockholm":
        marks = [v for k, v in annotations.items() if "cons_marks" in k]
        check(marks == [consensus.decode()], label + ": the #=GC line holds the marks")


def check_hmmbuild(fmt, path, rows, work):
    done = run([HMMBUILD, "--informat", HMM_FORMATS[fmt], os.path.join(work, "out.hmm"), path])
    label = "hmmbuild %s (%s)" % (os.path.basename(path), fmt)
    check(done.returncode == 0, label + ": " + done.stdout.decode() + done.stderr.decode())
    table = [line for line in done.stdout.decode().splitlines()
             if line and not line.startswith("#")]
    fields = table[0].split()
    check(int(fields[2]) == len(rows), label + ": nseq %s, expected %d" % (fields[2], len(rows)))
    check(int(fields[3]) == len(rows[0]),
          label + ": alen %s, expected %d" % (fields[3], len(rows[0])))


def main():
    zorvi, export, examples = map(os.path.abspath, sys.argv[1:4])
    work = scratch("export-roundtrip")
    shutil.copy(os.path.join(examples, "globins.fa"), work)
    dna_family(os.path.join(work, "dna.fa"))
    odd_names(os.path.join(work, "names.fa"))
    for family in ["globins", "dna", "names"]:
        done = run([zorvi, "-in", family + ".fa"], cwd=work)
        check(done.returncode == 0, "zorvi on " + family)
        report = os.path.join(work, family + ".zorvi")
        names, rows, consensus = read_report(report)
        input_names, sequences = read_fasta(os.path.join(work, family + ".fa"))
        check(names == input_names, family + ": the report holds the input's names")
        for fmt in BIO_FORMATS:
            out = os.path.join(work, "%s.%s" % (family, fmt))
            done = run([export, report, "-f", fmt, "-o", out])
            check(done.returncode == 0, "export %s %s: %s" % (family, fmt, done.stderr.decode()))
            check_biopython(fmt, out, names, rows, consensus, sequences)
            if fmt in HMM_FORMATS:
                check_hmmbuild(fmt, out, rows, work)
    finish(work)


if __name__ == "__main__":
    main()
