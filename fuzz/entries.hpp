#pragma once
// What each fuzz target does with one input. The targets and the regression replay in the test
// suite call the same functions, so a finding replays exactly as the fuzzer met it.
//
// Each entry returns an empty text when the input was handled soundly (a clean error counts),
// else what went wrong; a crash, a hang or a runaway allocation shows itself.

#include <string>
#include <string_view>
#include <vector>

namespace trovik::fuzz {

using Entry = std::string (*)(std::string_view input);

struct Target {
    std::string_view name;  // also the name of its corpus and regression folders
    Entry run;
};

// Load a PDF and save it again; what was saved must load.
std::string pdf_round_trip(std::string_view input);
// Decode content-stream bytes into operations.
std::string content_decoding(std::string_view input);
// The positioned text of a PDF (the corpus holds one-page files).
std::string page_text(std::string_view input);
// A ToUnicode map (the input up to the first NUL byte) and the shown bytes it decodes (the
// rest), through the map and through a simple font's encoding with Differences.
std::string font_text(std::string_view input);
// The settings file's text; what it accepts must save and read back the same.
std::string settings_file(std::string_view input);
// An RTF file's text laid out into pages.
std::string rtf_text(std::string_view input);
// An ODT file: its content.xml, untagged and laid out into pages.
std::string odt_text(std::string_view input);
// A picture page: the first byte picks the extension (jpg, png, gif, bmp), the rest is the file.
std::string picture_page(std::string_view input);

const std::vector<Target>& targets();

}  // namespace trovik::fuzz
