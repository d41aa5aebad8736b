#!/usr/bin/env python3
"""Installs the programs as a user gets them and runs them from there.

usage: installed_test.py install|deb CMAKE CPACK BUILD_DIR VERSION EXAMPLES_DIR PROGRAMS

install: `cmake --install BUILD_DIR --prefix SCRATCH`, then the programs from SCRATCH/bin.
deb:     the Debian package built by CPack, unpacked into a scratch root, then the programs
         from ROOT/usr/bin; its control fields are checked too.
PROGRAMS is the list of programs the build installs, separated by ';'.
Exit status 77 (skipped) when the deb mode finds no dpkg-deb."""

import os
import shutil
import subprocess
import sys
import tempfile

SKIP = 77
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL: " + what, file=sys.stderr)


def run(args, cwd=None):
    return subprocess.run(args, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          timeout=120)


def read_fasta(path):
    """The records of a FASTA file as (header line, sequence) pairs."""
    records = []
    with open(path, encoding="latin-1") as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith(">"):
                records.append([line, ""])
            elif records:
                records[-1][1] += line.strip()
    return [tuple(r) for r in records]


def install_tree(mode, cmake, cpack, build, scratch):
    """Installs the build's programs; returns the folder that holds bin/, share/, ..."""
    if mode == "install":
        prefix = os.path.join(scratch, "prefix")
        done = run([cmake, "--install", build, "--prefix", prefix])
        check(done.returncode == 0, "cmake --install: " + done.stderr.decode(errors="replace"))
        return prefix
    out = os.path.join(scratch, "out")
    done = run([cpack, "--config", os.path.join(build, "CPackConfig.cmake"), "-G", "DEB", "-B", out])
    check(done.returncode == 0, "cpack: " + done.stdout.decode(errors="replace")[-2000:] +
          done.stderr.decode(errors="replace")[-2000:])
    debs = [f for f in os.listdir(out) if f.endswith(".deb")] if os.path.isdir(out) else []
    check(len(debs) == 1, "one package built, found %r" % debs)
    if len(debs) != 1:
        return None
    deb = os.path.join(out, debs[0])
    fields = {}
    for name in ("Package", "Version", "Architecture", "Maintainer", "Depends", "Description"):
        fields[name] = run(["dpkg-deb", "-f", deb, name]).stdout.decode().strip()
    check(fields["Package"] == "zorvi", "package name %r" % fields["Package"])
    check(fields["Version"] == VERSION, "package version %r, project %r" % (fields["Version"], VERSION))
    check(fields["Architecture"] != "" and fields["Maintainer"] != "" and fields["Description"] != "",
          "architecture, maintainer and description set: %r" % fields)
    # The MPI library is opened at run time by its soname, so no linker adds the need for it.
    check("mpich" in fields["Depends"], "depends on the MPI runtime library: %r" % fields["Depends"])
    check(debs[0].startswith("zorvi_" + VERSION + "_"), "file name %r" % debs[0])
    root = os.path.join(scratch, "root")
    done = run(["dpkg-deb", "-x", deb, root])
    check(done.returncode == 0, "dpkg-deb -x: " + done.stderr.decode(errors="replace"))
    return os.path.join(root, "usr")


def check_files(prefix, programs):
    for program in programs:
        path = os.path.join(prefix, "bin", program)
        check(os.access(path, os.X_OK), "program installed: " + path)
        page = os.path.join(prefix, "share", "man", "man1", program + ".1")
        check(os.path.isfile(page), "man page installed: " + page)
        if os.path.isfile(page) and shutil.which("groff"):
            done = run(["groff", "-man", "-Tutf8", "-ww", "-z", page])
            check(done.returncode == 0 and done.stderr == b"",
                  "man page %s formats without warnings: %s" % (program, done.stderr.decode()))
    copyright_file = os.path.join(prefix, "share", "doc", "zorvi", "copyright")
    check(os.path.isfile(copyright_file) and "MIT License" in open(copyright_file).read(),
          "licence installed: " + copyright_file)


def check_programs(bindir, programs, examples, scratch):
    zorvi = os.path.join(bindir, "zorvi")
    export = os.path.join(bindir, "zorvi-export")
    align = os.path.join(bindir, "zorvi-align")
    # zorvi's command line is fixed: no --version; its title carries the version.
    done = run([zorvi])
    title = done.stdout.decode(errors="replace").split("\n")[1:2]
    check(done.returncode == 255 and title and title[0].startswith("Zorvi_v." + VERSION + " ("),
          "zorvi's usage text names version %s: %r" % (VERSION, title))
    for program, path in (("zorvi-export", export), ("zorvi-align", align)):
        if program not in programs:
            continue
        done = run([path, "--version"])
        check(done.returncode == 0 and VERSION in done.stdout.decode().split(),
              "%s --version prints %s: %r" % (program, VERSION, done.stdout))
        done = run([path, "--help"])
        check(done.returncode == 0 and b"usage" in done.stdout.lower(), program + " --help")

    work = os.path.join(scratch, "work")
    os.makedirs(work)
    shutil.copy(os.path.join(examples, "globins.fa"), work)
    given = read_fasta(os.path.join(work, "globins.fa"))
    done = run([zorvi, "-in", "globins.fa", "-g", "3"], cwd=work)
    check(done.returncode == 0, "zorvi aligns the globins: %r" % done.stdout[-500:])
    report = os.path.join(work, "globins.zorvi")
    check(os.path.isfile(report) and open(report).readline().startswith("Zorvi_v." + VERSION + " by "),
          "the report's header names version " + VERSION)
    outputs = [(export, [report, "-o", os.path.join(work, "export.afa")], "export.afa")]
    if "zorvi-align" in programs:
        outputs.append((align, ["-q", "globins.fa", "-o", os.path.join(work, "align.afa")], "align.afa"))
    for program, args, name in outputs:
        done = run([program] + args, cwd=work)
        check(done.returncode == 0, "%s %s: %r" % (os.path.basename(program), " ".join(args), done.stderr))
        path = os.path.join(work, name)
        rows = read_fasta(path) if os.path.isfile(path) else []
        check(len(rows) == len(given), "%s holds %d rows, %d sequences given" % (name, len(rows), len(given)))
        check(len({len(seq) for _, seq in rows}) == 1, name + ": rows of one length")
        check([seq.replace("-", "") for _, seq in rows] == [seq for _, seq in given],
              name + ": the rows without gaps are the sequences given, in order")


def main():
    global VERSION
    if len(sys.argv) != 8 or sys.argv[1] not in ("install", "deb"):
        print(__doc__, file=sys.stderr)
        return 2
    mode, cmake, cpack, build, VERSION, examples, programs = sys.argv[1:]
    programs = [p for p in programs.split(";") if p]
    if mode == "deb" and not shutil.which("dpkg-deb"):
        print("dpkg-deb not found: the package cannot be built or unpacked here")
        return SKIP
    with tempfile.TemporaryDirectory() as scratch:
        prefix = install_tree(mode, cmake, cpack, build, scratch)
        if prefix is not None and not failures:
            check_files(prefix, programs)
            check_programs(os.path.join(prefix, "bin"), programs, examples, scratch)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
