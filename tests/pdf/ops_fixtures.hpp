#pragma once
// Fixtures and readers shared by the tests of the page operations.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace trovik::test {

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
