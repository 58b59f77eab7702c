#!/usr/bin/python3
"""Writes src/pdf/encoding_tables.cpp: the four byte encodings of simple fonts as 256-entry
Unicode tables, and the glyph names those encodings use. Run from the tree's root."""

import string

# Glyph names of the Latin character set, with their Unicode values.
NAMES = {
    "space": 0x20, "exclam": 0x21, "quotedbl": 0x22, "numbersign": 0x23, "dollar": 0x24,
    "percent": 0x25, "ampersand": 0x26, "quotesingle": 0x27, "parenleft": 0x28, "parenright": 0x29,
    "asterisk": 0x2A, "plus": 0x2B, "comma": 0x2C, "hyphen": 0x2D, "period": 0x2E, "slash": 0x2F,
    "zero": 0x30, "one": 0x31, "two": 0x32, "three": 0x33, "four": 0x34, "five": 0x35, "six": 0x36,
    "seven": 0x37, "eight": 0x38, "nine": 0x39, "colon": 0x3A, "semicolon": 0x3B, "less": 0x3C,
    "equal": 0x3D, "greater": 0x3E, "question": 0x3F, "at": 0x40, "bracketleft": 0x5B,
    "backslash": 0x5C, "bracketright": 0x5D, "asciicircum": 0x5E, "underscore": 0x5F, "grave": 0x60,
    "braceleft": 0x7B, "bar": 0x7C, "braceright": 0x7D, "asciitilde": 0x7E,
    "quoteleft": 0x2018, "quoteright": 0x2019,
    "exclamdown": 0xA1, "cent": 0xA2, "sterling": 0xA3, "currency": 0xA4, "yen": 0xA5,
    "brokenbar": 0xA6, "section": 0xA7, "dieresis": 0xA8, "copyright": 0xA9, "ordfeminine": 0xAA,
    "guillemotleft": 0xAB, "logicalnot": 0xAC, "registered": 0xAE, "macron": 0xAF, "degree": 0xB0,
    "plusminus": 0xB1, "twosuperior": 0xB2, "threesuperior": 0xB3, "acute": 0xB4, "mu": 0xB5,
    "paragraph": 0xB6, "periodcentered": 0xB7, "cedilla": 0xB8, "onesuperior": 0xB9,
    "ordmasculine": 0xBA, "guillemotright": 0xBB, "onequarter": 0xBC, "onehalf": 0xBD,
    "threequarters": 0xBE, "questiondown": 0xBF, "Agrave": 0xC0, "Aacute": 0xC1,
    "Acircumflex": 0xC2, "Atilde": 0xC3, "Adieresis": 0xC4, "Aring": 0xC5, "AE": 0xC6,
    "Ccedilla": 0xC7, "Egrave": 0xC8, "Eacute": 0xC9, "Ecircumflex": 0xCA, "Edieresis": 0xCB,
    "Igrave": 0xCC, "Iacute": 0xCD, "Icircumflex": 0xCE, "Idieresis": 0xCF, "Eth": 0xD0,
    "Ntilde": 0xD1, "Ograve": 0xD2, "Oacute": 0xD3, "Ocircumflex": 0xD4, "Otilde": 0xD5,
    "Odieresis": 0xD6, "multiply": 0xD7, "Oslash": 0xD8, "Ugrave": 0xD9, "Uacute": 0xDA,
    "Ucircumflex": 0xDB, "Udieresis": 0xDC, "Yacute": 0xDD, "Thorn": 0xDE, "germandbls": 0xDF,
    "agrave": 0xE0, "aacute": 0xE1, "acircumflex": 0xE2, "atilde": 0xE3, "adieresis": 0xE4,
    "aring": 0xE5, "ae": 0xE6, "ccedilla": 0xE7, "egrave": 0xE8, "eacute": 0xE9,
    "ecircumflex": 0xEA, "edieresis": 0xEB, "igrave": 0xEC, "iacute": 0xED, "icircumflex": 0xEE,
    "idieresis": 0xEF, "eth": 0xF0, "ntilde": 0xF1, "ograve": 0xF2, "oacute": 0xF3,
    "ocircumflex": 0xF4, "otilde": 0xF5, "odieresis": 0xF6, "divide": 0xF7, "oslash": 0xF8,
    "ugrave": 0xF9, "uacute": 0xFA, "ucircumflex": 0xFB, "udieresis": 0xFC, "yacute": 0xFD,
    "thorn": 0xFE, "ydieresis": 0xFF,
    "Euro": 0x20AC, "quotesinglbase": 0x201A, "florin": 0x192, "quotedblbase": 0x201E,
    "ellipsis": 0x2026, "dagger": 0x2020, "daggerdbl": 0x2021, "circumflex": 0x2C6,
    "perthousand": 0x2030, "Scaron": 0x160, "guilsinglleft": 0x2039, "OE": 0x152, "Zcaron": 0x17D,
    "quotedblleft": 0x201C, "quotedblright": 0x201D, "bullet": 0x2022, "endash": 0x2013,
    "emdash": 0x2014, "tilde": 0x2DC, "trademark": 0x2122, "scaron": 0x161, "guilsinglright": 0x203A,
    "oe": 0x153, "zcaron": 0x17E, "Ydieresis": 0x178, "fraction": 0x2044, "fi": 0xFB01,
    "fl": 0xFB02, "dotaccent": 0x2D9, "ring": 0x2DA, "hungarumlaut": 0x2DD, "ogonek": 0x2DB,
    "caron": 0x2C7, "breve": 0x2D8, "Lslash": 0x141, "lslash": 0x142, "dotlessi": 0x131,
    "minus": 0x2212, "notequal": 0x2260, "infinity": 0x221E, "lessequal": 0x2264,
    "greaterequal": 0x2265, "partialdiff": 0x2202, "summation": 0x2211, "product": 0x220F,
    "pi": 0x3C0, "integral": 0x222B, "Omega": 0x3A9, "radical": 0x221A, "approxequal": 0x2248,
    "Delta": 0x2206, "lozenge": 0x25CA, "nbspace": 0xA0, "sfthyphen": 0xAD,
}
for c in string.ascii_letters:
    NAMES[c] = ord(c)

STANDARD = {0o47: "quoteright", 0o140: "quoteleft"}
for code in range(0x20, 0x7F):
    if code not in STANDARD:
        STANDARD[code] = next(n for n, u in NAMES.items() if u == code)
for code, name in {
    0o241: "exclamdown", 0o242: "cent", 0o243: "sterling", 0o244: "fraction", 0o245: "yen",
    0o246: "florin", 0o247: "section", 0o250: "currency", 0o251: "quotesingle",
    0o252: "quotedblleft", 0o253: "guillemotleft", 0o254: "guilsinglleft", 0o255: "guilsinglright",
    0o256: "fi", 0o257: "fl", 0o261: "endash", 0o262: "dagger", 0o263: "daggerdbl",
    0o264: "periodcentered", 0o266: "paragraph", 0o267: "bullet", 0o270: "quotesinglbase",
    0o271: "quotedblbase", 0o272: "quotedblright", 0o273: "guillemotright", 0o274: "ellipsis",
    0o275: "perthousand", 0o277: "questiondown", 0o301: "grave", 0o302: "acute",
    0o303: "circumflex", 0o304: "tilde", 0o305: "macron", 0o306: "breve", 0o307: "dotaccent",
    0o310: "dieresis", 0o312: "ring", 0o313: "cedilla", 0o315: "hungarumlaut", 0o316: "ogonek",
    0o317: "caron", 0o320: "emdash", 0o341: "AE", 0o343: "ordfeminine", 0o350: "Lslash",
    0o351: "Oslash", 0o352: "OE", 0o353: "ordmasculine", 0o361: "ae", 0o365: "dotlessi",
    0o370: "lslash", 0o371: "oslash", 0o372: "oe", 0o373: "germandbls",
}.items():
    STANDARD[code] = name


def from_codec(codec, undefined=()):
    table = [0] * 256
    for code in range(0x20, 256):
        if code == 0x7F or code in undefined:
            continue
        try:
            table[code] = ord(bytes([code]).decode(codec))
        except UnicodeDecodeError:
            pass
    return table


standard = [0] * 256
for code, name in STANDARD.items():
    standard[code] = NAMES[name]

win_ansi = from_codec("cp1252", undefined=(0x81, 0x8D, 0x8F, 0x90, 0x9D))
mac_roman = from_codec("mac_roman", undefined=(0xF0,))
mac_roman[0xDB] = 0xA4  # the PDF table keeps currency where later Mac systems put the euro

pdf_doc = [0] * 256
for code in list(range(0x20, 0x7F)) + list(range(0xA1, 0x100)):
    pdf_doc[code] = code
for code in (0x09, 0x0A, 0x0D):
    pdf_doc[code] = code
pdf_doc[0xAD] = 0
for code, value in zip(range(0x18, 0x20), (0x2D8, 0x2C7, 0x2C6, 0x2D9, 0x2DD, 0x2DB, 0x2DA, 0x2DC)):
    pdf_doc[code] = value
for code, value in zip(range(0x80, 0x9F), (
        0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x192, 0x2044, 0x2039, 0x203A, 0x2212,
        0x2030, 0x201E, 0x201C, 0x201D, 0x2018, 0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x141,
        0x152, 0x160, 0x178, 0x17D, 0x131, 0x142, 0x153, 0x161, 0x17E)):
    pdf_doc[code] = value
pdf_doc[0xA0] = 0x20AC

# Every printable character of these encodings must be reachable by name in Differences.
known = set(NAMES.values())
for label, table in (("WinAnsi", win_ansi), ("MacRoman", mac_roman), ("PDFDoc", pdf_doc)):
    missing = [hex(u) for u in table if u >= 0x20 and u not in known and u not in (0xA0, 0xAD, 0xF8FF)]
    assert not missing, (label, missing)


def table_cpp(name, table):
    rows = []
    for start in range(0, 256, 8):
        rows.append("    " + ", ".join("0x%04X" % v for v in table[start:start + 8]) + ",")
    return "const std::array<char16_t, 256> %s = {{\n%s\n}};\n" % (name, "\n".join(rows))


out = ["// Generated by scripts/gen_encoding_tables.py; do not edit.",
       '#include "pdf/encoding_tables.hpp"', "", "namespace trovik::pdf::encoding_data {", ""]
out.append(table_cpp("standard", standard))
out.append(table_cpp("win_ansi", win_ansi))
out.append(table_cpp("mac_roman", mac_roman))
out.append(table_cpp("pdf_doc", pdf_doc))
entries = sorted(NAMES.items())
out.append("namespace {")
out.append("const GlyphName sorted_names[] = {")
for name, value in entries:
    out.append('    {"%s", 0x%04X},' % (name, value))
out.append("};")
out.append("}  // namespace")
out.append("")
out.append("const std::span<const GlyphName> glyph_names(sorted_names);")
out.append("")
out.append("}  // namespace trovik::pdf::encoding_data")
with open("src/pdf/encoding_tables.cpp", "w") as f:
    f.write("\n".join(out) + "\n")
