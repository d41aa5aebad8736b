#!/usr/bin/python3
"""The alignment page in a real browser: Debian's chromium, headless, with the network shut,
loads the page from a file:// URL; its DOM gives the title, the header and score text and the
layout the script drew, and pixels sampled from a screenshot must show the colour of the scheme
at known residues. On the globins, with both schemes, scrolled, and with scheme names that are no
scheme; names and a title in UTF-8; and on 20000 rows of 7000 columns scrolled to the middle,
within a time bound.

usage: browser_test.py ZORVI ZORVI_EXPORT EXAMPLES_DIR MAKE_REPORT"""

import html
import os
import re
import shutil
import sys
import tempfile

from export_support import finish, SKIP, check, read_report, run, scratch

try:
    from PIL import Image
except ImportError:
    print("PIL is missing (Debian python3-pil)")
    sys.exit(SKIP)
CHROMIUM = shutil.which("chromium") or shutil.which("chromium-browser")
if CHROMIUM is None:
    print("chromium is missing")
    sys.exit(SKIP)

# The colours the page must use, written out here on their own.
PROTEIN = {c: "#80a0f0" for c in "AILMFWV"}
PROTEIN.update({c: "#f01505" for c in "KR"})
PROTEIN.update({c: "#c048c0" for c in "DE"})
PROTEIN.update({c: "#15c015" for c in "NQST"})
PROTEIN.update({"C": "#f08080", "G": "#f09048", "P": "#c0c000", "H": "#15a4a4", "Y": "#15a4a4"})
DNA = {"A": "#64c864", "C": "#5a8ce6", "G": "#f0a030", "T": "#e65a5a", "U": "#e65a5a"}
WHITE = "#ffffff"


def rgb(colour):
    return tuple(int(colour[i:i + 2], 16) for i in (1, 3, 5))


def chromium(url, action, size, timeout):
    profile = tempfile.mkdtemp(prefix="zorvi-chromium-")
    args = [CHROMIUM, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
            "--disable-background-networking", "--disable-component-update", "--disable-sync",
            "--user-data-dir=" + profile, "--host-resolver-rules=MAP * ~NOTFOUND",
            "--proxy-server=127.0.0.1:9", "--force-device-scale-factor=1",
            "--hide-scrollbars", "--disable-dev-shm-usage", "--window-size=%d,%d" % size] + action + [url]
    if os.geteuid() == 0:
        args.insert(1, "--no-sandbox")
    try:
        done = run(args, timeout=timeout)
    finally:
        shutil.rmtree(profile, ignore_errors=True)
    check(done.returncode == 0, "chromium: " + done.stderr.decode(errors="replace")[-2000:])
    return done.stdout.decode(errors="replace")


class Page:
    def __init__(self, path, fragment="", size=(1200, 500), timeout=120):
        self.url = "file://" + path + fragment
        self.dom = chromium(self.url, ["--dump-dom"], size, timeout)
        self.shot = path + ".png"
        chromium(self.url, ["--screenshot=" + self.shot], size, timeout)
        self.image = Image.open(self.shot).convert("RGB")
        canvas = re.search(r"<canvas[^>]*>", self.dom)
        check(canvas is not None, "the page has its canvas")
        self.layout = {k: v for k, v in re.findall(r'data-([a-z-]+)="([^"]*)"', canvas.group(0))}
        check("first-row" in self.layout, "the script drew the canvas: " + canvas.group(0))

    def text(self, element_id):
        found = re.search(r'id="%s"[^>]*>([^<]*)<' % element_id, self.dom)
        return html.unescape(found.group(1)) if found else None

    def number(self, key):
        return int(float(self.layout[key]))

    def cell_pixel(self, row, column, dx=1, dy=1):
        """The colour near the top left corner of the cell of (row, column), counted from 0."""
        x = (self.number("left") + self.number("names-width") + column * self.number("cell-width")
             - self.number("scroll-left") + dx)
        y = (self.number("top") + self.number("ruler-height") + row * self.number("cell-height")
             - self.number("scroll-top") + dy)
        return self.image.getpixel((x, y))

    def expect_colours(self, label, cells, scheme):
        """cells: (row, column, residue); each must show its scheme colour (white without)."""
        checked = 0
        for row, column, residue in cells:
            want = rgb(scheme.get(residue, WHITE))
            got = self.cell_pixel(row, column)
            check(got == want, "%s: residue %r at row %d column %d shows %s, expected %s"
                  % (label, residue, row + 1, column + 1, got, want))
            checked += 1
        check(checked >= 10, label + ": enough residues sampled")


def visible_cells(rows, first_row, first_column, count_rows, count_columns):
    return [(r, c, chr(rows[r][c]))
            for r in range(first_row, min(len(rows), first_row + count_rows))
            for c in range(first_column, min(len(rows[0]), first_column + count_columns))]


def small_family(zorvi, export, examples, work):
    shutil.copy(os.path.join(examples, "globins.fa"), work)
    check(run([zorvi, "-in", "globins.fa"], cwd=work).returncode == 0, "zorvi on the globins")
    report = os.path.join(work, "globins.zorvi")
    page_path = os.path.join(work, "globins.html")
    check(run([export, report, "-f", "html", "-o", page_path]).returncode == 0, "export html")
    names, rows, consensus = read_report(report)
    with open(report, "rb") as f:
        lines = f.read().decode().splitlines()

    page = Page(page_path)
    title = re.search(r"<title>([^<]*)</title>", page.dom)
    check(title is not None and html.unescape(title.group(1)) == "globins.zorvi - Zorvi alignment",
          "the page's title")
    check(page.text("zv-header") == lines[0], "the header line is shown")
    check(page.text("zv-score") == lines[-1], "the score line is shown: %s" % page.text("zv-score"))
    check('id="zv-rows"' not in page.dom, "the data blocks leave the document once read")
    check(page.layout["scheme"] == "protein", "protein letters start with the protein colours")
    page.expect_colours("globins", visible_cells(rows, 0, 0, 6, 60), PROTEIN)
    # The names, the ruler and the consensus marks are drawn: dark pixels in their places.
    left, top = page.number("left"), page.number("top")
    names_w, ruler = page.number("names-width"), page.number("ruler-height")

    def dark_in(x0, y0, x1, y1):
        return any(sum(page.image.getpixel((x, y))) < 200
                   for x in range(x0, x1) for y in range(y0, y1))

    check(dark_in(left, top + ruler, left + names_w, top + ruler + 16), "the first name is drawn")
    check(dark_in(left + names_w + 80, top, left + names_w + 120, top + ruler),
          "the ruler shows column numbers")
    marks_y = top + ruler + len(rows) * page.number("cell-height")
    check(dark_in(left + names_w, marks_y, left + names_w + 200, marks_y + 16),
          "the consensus marks are drawn under the rows")
    if os.environ.get("ZORVI_SCREENSHOT"):
        shutil.copy(page.shot, os.environ["ZORVI_SCREENSHOT"])

    # The other scheme, and a scrolled view.
    dna = Page(page_path, "#scheme=dna")
    check(dna.layout["scheme"] == "dna", "#scheme=dna switches the colours")
    dna.expect_colours("globins as DNA", visible_cells(rows, 0, 0, 6, 60), DNA)
    # Six rows fit the window, so only the columns scroll.
    scrolled = Page(page_path, "#row=2&col=101")
    check(scrolled.number("first-row") == 0 and scrolled.number("first-column") == 100,
          "scrolled to column 101: %s" % scrolled.layout)
    scrolled.expect_colours("globins scrolled", visible_cells(rows, 0, 100, 6, 60), PROTEIN)

    # A scheme name that every script object answers to is no scheme: the default stays.
    for name in ["constructor", "__proto__", "toString", "hasOwnProperty"]:
        odd = Page(page_path, "#scheme=" + name)
        check(odd.layout["scheme"] == "protein", "#scheme=%s keeps the protein colours: %s"
              % (name, odd.layout["scheme"]))
        odd.expect_colours("#scheme=" + name, visible_cells(rows, 0, 0, 6, 60), PROTEIN)


def utf8_names(export, work):
    """Names and the title in UTF-8 are shown as their characters, a stray byte as U+FFFD."""
    name = "\u03b2-globin_Gr\u00f6\u00dfe".encode()
    report = os.path.join(work.encode(), name + b"\xff.zorvi")
    row_name = b">" + name + b"\xff\xf0\x9f\xa7\xac"
    width = len(row_name)
    with open(report, "wb") as f:
        f.write(b"Zorvi_v.1.0 by Zorvi developers, Nseq=2, AvgLen=10\n"
                + row_name + b" MKVLAAGIVG\n" + b">b".ljust(width) + b" MKVLSAGIVG\n"
                + b" " * (width + 1) + b"****:*****\n"
                + b"LCS=9  ID=9/90%  SY=10/100%  SP=8  PWS=8  NG=0\n")
    page_path = os.path.join(work, "utf8.html")
    done = run([export, report, "-f", "html", "-o", page_path])
    check(done.returncode == 0, "export html of UTF-8 names: " + done.stderr.decode())
    page = Page(page_path)
    shown = "\u03b2-globin_Gr\u00f6\u00dfe\ufffd"
    title = re.search(r"<title>([^<]*)</title>", page.dom)
    check(title is not None and html.unescape(title.group(1)) == shown + ".zorvi - Zorvi alignment",
          "the title in UTF-8: %r" % (title and title.group(1)))
    check(page.text("zv-title") == shown + ".zorvi", "the heading: %r" % page.text("zv-title"))
    first = html.unescape(page.layout.get("first-name", ""))
    check(first == shown + "\U0001f9ec", "the first row's name drawn: %r" % first)


def large_family(export, make_report, work):
    report = os.path.join(work, "large.zorvi")
    done = run(["/usr/bin/python3", make_report, "--rows", "20000", "--width", "7000",
                "--seed", "11", report], timeout=300)
    check(done.returncode == 0, "a report of 20000 rows x 7000 columns")
    page_path = os.path.join(work, "large.html")
    check(run([export, report, "-f", "html", "-o", page_path]).returncode == 0, "export html")
    # The report's name column: the consensus line's indentation.
    nseq, column = 20000, None
    row, first = 12344, 4320  # row 12345, column 4321 counted from 1
    pieces = {}
    with open(report, "rb") as f:
        for number, line in enumerate(f):
            if number == 0:
                continue
            block, k = divmod(number - 1, nseq + 1)
            if block * 70 > first + 120:
                break
            if k == nseq and column is None:
                column = len(line) - len(line.lstrip(b" "))
            if k == row:
                pieces[block] = line.rstrip(b"\n")
    wanted = b"".join(pieces[b][column:] for b in sorted(pieces))
    start = min(pieces) * 70
    page = Page(page_path, "#row=%d&col=%d" % (row + 1, first + 1), size=(1400, 800), timeout=180)
    check(page.number("first-row") == row and page.number("first-column") == first,
          "the large page scrolled to row %d, column %d: %s" % (row + 1, first + 1, page.layout))
    cells = [(row, c, chr(wanted[c - start])) for c in range(first, first + 100)]
    page.expect_colours("20000 x 7000", cells, PROTEIN)


def main():
    zorvi, export, examples, make_report = map(os.path.abspath, sys.argv[1:5])
    work = scratch("export-browser")
    small_family(zorvi, export, examples, work)
    utf8_names(export, work)
    large_family(export, make_report, work)
    finish(work)


if __name__ == "__main__":
    main()
