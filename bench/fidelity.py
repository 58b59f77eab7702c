#!/usr/bin/python3
"""Fidelity of the Word and Excel conversions, measured against poppler's reading.

    fidelity.py BENCH WORK [MAKE_WORKLOAD]

Builds one fixture per producer habit in WORK (ghostscript, cairo, mutool, qpdf and small
hand-written content streams as TeX, office suites and browsers write them), converts each with
`BENCH convert-word` and `BENCH convert-excel`, and prints per file:
  words: the share of pdftotext's words that the output holds (as a multiset);
  order: the share of `pdftotext -raw` lines found in the output, in that order.
Exits 1 when a single-column file misses 0.95 on any figure, or a conversion fails where
pdftotext reads the file."""

import collections
import re
import subprocess
import sys
import zlib
from pathlib import Path

import docx
import openpyxl

GOAL = 0.95


def pdf_bytes(pages, fonts, extra=(), page_entries=""):
    """A PDF of hand-written pages: pages are (content, resources) pairs, fonts the bodies of
    objects 3.., extra further bodies after the pages."""
    bodies = ["<< /Type /Catalog /Pages 2 0 R >>", None] + list(fonts)
    first_page = len(bodies) + 1
    kids = []
    for k, (content, resources) in enumerate(pages):
        page = first_page + 2 * k
        kids.append(f"{page} 0 R")
        bodies.append(f"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] {page_entries} /Resources {resources} "
                      f"/Contents {page + 1} 0 R >>")
        data = zlib.compress(content.encode("latin-1"))
        bodies.append(b"<< /Length %d /Filter /FlateDecode >>\nstream\n" % len(data) + data + b"\nendstream")
    bodies[1] = f"<< /Type /Pages /Kids [{' '.join(kids)}] /Count {len(pages)} >>"
    bodies += list(extra)
    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for number, body in enumerate(bodies, 1):
        offsets.append(len(out))
        body = body if isinstance(body, bytes) else body.encode("latin-1")
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(bodies) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(bodies) + 1, xref)
    return bytes(out)


TIMES = "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding /WinAnsiEncoding >>"
# A font with its own widths: space 0.278, every other glyph 0.5.
EVEN = ("<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+Sans /FirstChar 32 /Widths [278 " + "500 " * 94 +
        "] /Encoding /WinAnsiEncoding >>")
HELVETICA = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"
FONTS = "<< /Font << /F1 3 0 R /F2 4 0 R /F3 5 0 R >> >>"

PROSE = [
    "The quick brown fox jumps over the lazy dog while the",
    "committee reviews the quarterly report on page three.",
    "Every line of this paragraph should come back in order,",
    "with its words intact and nothing glued together.",
    "Numbers such as 12,5 and 2023 stay where they stand.",
    "Tables, columns and forms are the harder cases after this.",
]


def esc(text):
    return text.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)")


def tex_page():
    # TeX: one TJ per line, kerns inside words, word spaces as moves of a third of the size.
    content = "BT /F1 10 Tf 72 720 Td "
    for line in PROSE:
        parts = []
        for word in line.split():
            kerned = "(" + esc(word[:1]) + ")-28(" + esc(word[1:]) + ")" if len(word) > 2 else "(" + esc(word) + ")"
            parts.append(kerned)
        content += "[" + "-333".join(parts) + "]TJ 0 -12 Td "
    return content + "ET"


def office_page():
    # Office suites: a BT/Td per line under a scaled cm, each line one TJ.
    content = ""
    for k, line in enumerate(PROSE):
        content += f"q 0.1 0 0 0.1 0 0 cm BT /F2 110 Tf 0 g 720 {7600 - 140 * k} Td [({esc(line)})] TJ ET Q\n"
    return content


def browser_page():
    # Browsers and online editors: every glyph its own Tj under a flipped, scaled Tm.
    widths = {c: 0.5 for c in map(chr, range(32, 127))}
    content = "q 1 0 0 -1 0 842 cm "
    for k, line in enumerate(PROSE):
        content += f"q 1 0 0 1 72 {100 + 16 * k} cm BT /F3 1 Tf "
        x = 0.0
        for c in line:
            if c != " ":
                content += f"12 0 0 -12 {x:.3f} 0 Tm ({esc(c)}) Tj "
            x += 12 * (0.278 if c == " " else widths[c])
        content += "ET Q "
    return content + "Q"


def quotes_page():
    # Lines shown with ' and ", as some PostScript drivers write them.
    content = "BT /F1 11 Tf 13 TL 72 720 Td (" + esc(PROSE[0]) + ") Tj "
    for k, line in enumerate(PROSE[1:]):
        content += f"({esc(line)}) ' " if k % 2 == 0 else f"0 0 ({esc(line)}) \" "
    return content + "ET"


def form_pdf():
    # Text drawn through a form XObject, as stamping and overlay tools write it.
    form_content = "BT /F1 11 Tf 0 0 Td 14 TL " + " ".join(f"({esc(l)}) '" for l in PROSE) + " ET"
    data = form_content.encode("latin-1")
    form = (b"<< /Type /XObject /Subtype /Form /BBox [0 0 595 842] /Matrix [1 0 0 1 72 740] "
            b"/Resources << /Font << /F1 3 0 R >> >> /Length %d >>\nstream\n" % len(data) + data + b"\nendstream")
    return pdf_bytes([("q /Fm0 Do Q", "<< /Font << /F1 3 0 R >> /XObject << /Fm0 7 0 R >> >>")], [TIMES, HELVETICA],
                     [form])


def two_column_page():
    # Two columns whose lines share baselines: reading order is a layout question.
    content = "BT /F1 10 Tf "
    for k, line in enumerate(PROSE):
        half = len(line.split()) // 2
        left, right = " ".join(line.split()[:half]), " ".join(line.split()[half:])
        content += f"1 0 0 1 72 {720 - 12 * k} Tm ({esc(left)}) Tj 1 0 0 1 320 {720 - 12 * k} Tm ({esc(right)}) Tj "
    return content + "ET"


def turned_page():
    # A landscape page made by turning a portrait one (Rotate 90): the text runs up the page.
    content = "BT /F1 11 Tf "
    for k, line in enumerate(PROSE):
        content += f"0 1 -1 0 {100 + 14 * k} 72 Tm ({esc(line)}) Tj "
    return content + "ET"


def ligatures_page():
    # Standard-encoded ligatures (fi, fl), as PostScript drivers of TeX and office suites write them.
    lines = ["The \\256rst \\257ow of \\256les \\256nds its o\\256ce.", "A \\257eet of \\256ne ships."]
    content = "BT /F1 11 Tf 72 720 Td 14 TL "
    return content + " ".join(f"({l}) '" for l in lines) + " ET"


def run(argv, **kw):
    return subprocess.run(argv, capture_output=True, **kw)


def build_fixtures(work, make_workload):
    """Returns (name, path, single_column)."""
    fixtures = []
    hand = {
        "tex-tj-kerning": tex_page(),
        "office-bt-td-per-line": office_page(),
        "browser-glyph-per-tm": browser_page(),
        "quote-operators": quotes_page(),
    }
    for name, content in hand.items():
        path = work / f"{name}.pdf"
        path.write_bytes(pdf_bytes([(content, FONTS)], [TIMES, HELVETICA, EVEN]))
        fixtures.append((name, path, True))
    (work / "two-columns.pdf").write_bytes(pdf_bytes([(two_column_page(), FONTS)], [TIMES, HELVETICA, EVEN]))
    fixtures.append(("two-columns", work / "two-columns.pdf", False))
    standard_times = "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>"
    (work / "ligatures.pdf").write_bytes(pdf_bytes([(ligatures_page(), "<< /Font << /F1 3 0 R >> >>")], [standard_times]))
    fixtures.append(("standard-ligatures", work / "ligatures.pdf", True))
    (work / "turned.pdf").write_bytes(pdf_bytes([(turned_page(), FONTS)], [TIMES, HELVETICA, EVEN], (), "/Rotate 90"))
    fixtures.append(("turned-page", work / "turned.pdf", True))
    (work / "form-xobject.pdf").write_bytes(form_pdf())
    fixtures.append(("form-xobject", work / "form-xobject.pdf", True))

    ps = work / "in.ps"
    lines = "\n".join(f"72 {720 - 14 * k} moveto ({esc(l)}) show" for k, l in enumerate(PROSE))
    spaced = "\n".join(f"72 {720 - 14 * k} moveto 0.5 0 32 0.3 0 ({esc(l)}) awidthshow" for k, l in enumerate(PROSE))
    ps.write_text("%!PS\n/Times-Roman findfont 11 scalefont setfont\n" + lines + "\nshowpage\n"
                  "/Helvetica findfont 10 scalefont setfont\n" + lines + "\nshowpage\n"
                  "/Courier findfont 9 scalefont setfont\n" + spaced + "\nshowpage\n")
    gs = work / "ghostscript.pdf"
    if run(["gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite", f"-sOutputFile={gs}", str(ps)]).returncode == 0:
        fixtures.append(("ghostscript", gs, True))

    if make_workload:
        cairo = work / "cairo-letters.pdf"
        if run([make_workload, "--letters", str(cairo), "3"]).returncode == 0:
            fixtures.append(("cairo-letters", cairo, True))
        words = work / "cairo-words.pdf"
        if run([make_workload, str(words), "2", "Fidelity"]).returncode == 0:
            fixtures.append(("cairo-words", words, True))

    page = work / "page.txt"
    page.write_text("%%MediaBox 0 0 595 842\n%%Font F1 Helvetica\nBT /F1 11 Tf 72 720 Td 14 TL\n" +
                    "\n".join(f"({esc(l)}) '" for l in PROSE) + "\nET\n")
    mutool = work / "mutool.pdf"
    if run(["mutool", "create", "-o", str(mutool), str(page)]).returncode == 0:
        fixtures.append(("mutool-create", mutool, True))

    if gs.exists():
        rewritten = work / "pdftocairo.pdf"
        if run(["pdftocairo", "-pdf", str(gs), str(rewritten)]).returncode == 0:
            fixtures.append(("pdftocairo-rewrite", rewritten, True))
        objstm = work / "qpdf-object-streams.pdf"
        if run(["qpdf", "--object-streams=generate", str(gs), str(objstm)]).returncode in (0, 3):
            fixtures.append(("qpdf-object-streams", objstm, True))
        stamp_page = work / "stamp.txt"
        stamp_page.write_text("%%MediaBox 0 0 595 842\n%%Font F1 Helvetica\nBT /F1 11 Tf 72 400 Td 14 TL\n" +
                              "\n".join(f"({esc(l)}) '" for l in reversed(PROSE)) + "\nET\n")
        stamp = work / "stamp.pdf"
        overlay = work / "qpdf-overlay.pdf"
        # The overlay's lines stand below the page's own, drawn from a form.
        if (run(["mutool", "create", "-o", str(stamp), str(stamp_page)]).returncode == 0 and
                run(["qpdf", str(gs), "--overlay", str(stamp), "--", str(overlay)]).returncode in (0, 3)):
            fixtures.append(("qpdf-overlay", overlay, True))
    return fixtures


def words(text):
    return text.split()


def docx_words(path):
    document = docx.Document(str(path))
    return [w for p in document.paragraphs for w in words(p.text)]


def xlsx_words(path):
    sheet = openpyxl.load_workbook(str(path)).worksheets[0]
    out = []
    for row in sheet.iter_rows(values_only=True):
        for value in row:
            if value is None:
                continue
            if isinstance(value, float) and value.is_integer():
                value = int(value)
            out += words(str(value))
    return out


def word_share(reference, got):
    if not reference:
        return 1.0
    have = collections.Counter(got)
    held = 0
    for word, count in collections.Counter(reference).items():
        held += min(count, have[word])
    return held / len(reference)


def line_order(raw_lines, got):
    """Share of raw lines found, word for word, in the output after the line found before."""
    if not raw_lines:
        return 1.0
    text = " " + " ".join(got) + " "
    cursor = 0
    in_order = 0
    for line in raw_lines:
        needle = " " + " ".join(line) + " "
        at = text.find(needle, cursor)
        if at >= 0:
            in_order += 1
            cursor = at + len(needle) - 1
    return in_order / len(raw_lines)


NUMBER = re.compile(r"-?\d*[.,]?\d+")


def same_numbers(tokens):
    # A number cell holds 12.5 where the page wrote 12,5: compare numbers with a point.
    return [t.replace(",", ".") if NUMBER.fullmatch(t) else t for t in tokens]


def main():
    bench, work = sys.argv[1], Path(sys.argv[2])
    make_workload = sys.argv[3] if len(sys.argv) > 3 else None
    fixtures = build_fixtures(work, make_workload)
    print(f"{'file':<24} {'pages':>5} {'words':>6}  {'word:words':>10} {'word:order':>10} {'xlsx:words':>10} {'xlsx:order':>10}")
    failing = 0
    below = 0
    for name, path, single in fixtures:
        text = run(["pdftotext", "-enc", "UTF-8", str(path), "-"], text=True)
        raw = run(["pdftotext", "-raw", "-enc", "UTF-8", str(path), "-"], text=True)
        if text.returncode != 0:
            print(f"{name:<24} unreadable by pdftotext")
            continue
        reference = words(text.stdout)
        raw_lines = [words(l) for l in raw.stdout.splitlines() if words(l)]
        pages = run(["pdfinfo", str(path)], text=True).stdout
        pages = next((l.split()[-1] for l in pages.splitlines() if l.startswith("Pages:")), "?")
        figures = []
        for command, suffix, reader in (("convert-word", "docx", docx_words), ("convert-excel", "xlsx", xlsx_words)):
            out = work / f"{name}.{suffix}"
            done = run([bench, command, str(path), str(out)], text=True)
            if done.returncode != 0:
                failing += 1
                figures += [None, None]
                continue
            got = same_numbers(reader(out))
            figures += [word_share(same_numbers(reference), got),
                        line_order([same_numbers(l) for l in raw_lines], got)]
        shown = ["failed" if f is None else f"{f:.3f}" for f in figures]
        mark = "" if single else "  (not single-column)"
        if single and any(f is None or f < GOAL for f in figures):
            below += 1
            mark += "  below goal"
        print(f"{name:<24} {pages:>5} {len(reference):>6}  " + " ".join(f"{s:>10}" for s in shown) + mark)
    print(f"{len(fixtures)} files; {below} single-column files below {GOAL}; {failing} conversions failed "
          f"where pdftotext reads the file")
    return 1 if below or failing else 0


if __name__ == "__main__":
    sys.exit(main())
