#pragma once
// Fixtures and readers shared by the tests of the page operations.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pdf/extractor.hpp"
#include "pdf/model/document.hpp"
#include "support/temp_dir.hpp"

namespace trovik::test {

using Paths = std::vector<std::filesystem::path>;
using Strings = std::vector<std::string>;

// A test whose inputs are files in its own temporary folder and whose output is out.pdf there.
class OutputFolderTest : public ::testing::Test {
protected:
    TempDir dir;
    std::filesystem::path out = dir / "out.pdf";

    std::filesystem::path file(const std::string& name, const std::string& bytes) {
        write_bytes(dir / name, bytes);
        return dir / name;
    }
};

// The document at `path`, loaded by the model; a file it cannot load throws with the message.
pdf::Document load(const std::filesystem::path& path);

// The text items the extractor reads from the PDF bytes; a failure to read is a test failure
// and gives no items.
std::vector<pdf::TextItem> text_items_of(const std::string& pdf);

// Merges the inputs into `out`, then checks the file with qpdf and its page texts with poppler.
// Fatal when the merge fails: call it under ASSERT_NO_FATAL_FAILURE.
void merge_and_check(const Paths& inputs, const std::filesystem::path& out, const Strings& texts);

struct NumberedObject {
    std::uint32_t number = 0;
    std::uint16_t generation = 0;
    std::string body;  // what stands between "n g obj" and "endobj"
};

// A PDF holding exactly these objects under their own ids (one xref subsection each).
std::string pdf_with_objects(const std::vector<NumberedObject>& objects, const std::string& trailer);

// One page per text, each of the given size, the text shown in Helvetica. Objects: 1 catalog,
// 2 page-tree root, 3 font, then page k is 2k + 2 and its content 2k + 3; `extra` bodies follow.
std::string text_pdf(const std::vector<std::string>& texts, double width = 300, double height = 400,
                     const std::vector<std::string>& extra = {});

// Three pages under two intermediate nodes, most of what they show inherited:
//   root 2: MediaBox 300x400, Resources (the font)   node 3 (Rotate 90): pages 5 "Alpha", 6 "Beta"
//   node 4: MediaBox 200x250, CropBox 0 0 150 200    page 6 has its own MediaBox 500x500
//                                                    page 7 "Gamma" under node 4
inline constexpr const char* nested_texts[] = {"Alpha", "Beta", "Gamma"};
std::string nested_tree_pdf();

// Runs qpdf with the arguments, throwing when it fails (exit code 0 or 3 is success).
void run_qpdf(const std::vector<std::string>& arguments);

// What poppler reads, page by page: the trimmed text and "W x H" (rotation applied).
std::vector<std::string> page_texts(const std::filesystem::path& pdf);
std::vector<std::string> page_sizes(const std::filesystem::path& pdf);
// "Page rot" of one page as pdfinfo reports it.
int page_rotation(const std::filesystem::path& pdf, int page);

// The text of object `number` (generation 0) as written: what stands between "n 0 obj" and
// "endobj", trimmed. Empty when the file has no such object.
std::string object_text(const std::filesystem::path& pdf, std::uint32_t number);

// The file names in a folder, sorted.
std::vector<std::string> folder_entries(const std::filesystem::path& folder);

}  // namespace trovik::test
