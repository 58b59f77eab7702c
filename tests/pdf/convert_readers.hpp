#pragma once
// Independent readers of the converted files: python-docx and openpyxl, run as their own
// processes, report what they find as JSON.

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

namespace trovik::test {

// [[{"text", "size" (half-points or null), "bold", "italic"}, ...], ...]: one array per paragraph.
nlohmann::json docx_paragraphs(const std::filesystem::path& docx);
// {"sheets": [...], "cells": [{"row", "column" (0-based), "type" ("n" or "s"), "value", "bold", "italic"}]}
nlohmann::json xlsx_cells(const std::filesystem::path& xlsx);

}  // namespace trovik::test
