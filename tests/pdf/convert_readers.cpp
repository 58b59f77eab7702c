/*
 * Runs a Python script in its own python3 process against a converted file and parses what the
 * script prints as JSON. docx_paragraphs and xlsx_cells each hand their own script and the file
 * path to run_reader, so each reading goes through the library that script imports rather than
 * through the converter's code.
 */
#include "pdf/convert_readers.hpp"

#include <stdexcept>

#include "support/pdf_fixtures.hpp"

namespace trovik::test {

namespace {

nlohmann::json run_reader(const char* script, const std::filesystem::path& file) {
    // The path reaches the script as sys.argv[1], and the script's printed output is what gets
    // parsed.
    auto result = run_command({"/usr/bin/python3", "-c", script, file.string()});
    // A nonzero exit throws with the process output, so a Python traceback or import error shows
    // up in the test failure instead of as a JSON parse error.
    if (result.exit_code != 0) throw std::runtime_error("reader failed: " + result.output);
    return nlohmann::json::parse(result.output);
}

}  // namespace

nlohmann::json docx_paragraphs(const std::filesystem::path& docx) {
    // The size is doubled and rounded, so 11 pt is reported as 22 half-points; a run without its
    // own size gives null, and bold or italic left unset counts as false.
    static const char* script = R"(
import docx, json, sys
document = docx.Document(sys.argv[1])
out = []
for paragraph in document.paragraphs:
    runs = []
    for run in paragraph.runs:
        size = run.font.size
        runs.append({"text": run.text, "size": None if size is None else round(size.pt * 2),
                     "bold": bool(run.bold), "italic": bool(run.italic)})
    out.append(runs)
print(json.dumps(out))
)";
    return run_reader(script, docx);
}

nlohmann::json xlsx_cells(const std::filesystem::path& xlsx) {
    // Only the first worksheet is read and empty cells are skipped; rows and columns are shifted
    // to 0-based, and int or float values are typed n while everything else is s.
    static const char* script = R"(
import openpyxl, json, sys
book = openpyxl.load_workbook(sys.argv[1])
cells = []
for row in book.worksheets[0].iter_rows():
    for cell in row:
        if cell.value is None:
            continue
        cells.append({"row": cell.row - 1, "column": cell.column - 1,
                      "type": "n" if isinstance(cell.value, (int, float)) else "s",
                      "value": cell.value, "bold": bool(cell.font.b), "italic": bool(cell.font.i)})
print(json.dumps({"sheets": book.sheetnames, "cells": cells}))
)";
    return run_reader(script, xlsx);
}

}  // namespace trovik::test
