#pragma once
// Hand-written PDFs, for tests where a malformed structure is the point.

#include <string>
#include <vector>

namespace trovik::test {

// A PDF whose objects 1..n have the given bodies (the text between "n 0 obj" and "endobj"),
// with a correct classic xref table and the trailer entries `trailer` (without "<<" ">>");
// "/Size" is added. Example: hand_pdf({"<< /Type /Catalog /Pages 2 0 R >>", ...}).
std::string hand_pdf(const std::vector<std::string>& bodies, const std::string& trailer = "/Root 1 0 R",
                     const std::string& version = "1.4");

// The bytes compressed as a FlateDecode filter writes them (zlib format), by qpdf.
std::string deflate(const std::string& bytes);

// A stream object body with a correct /Length: "<< {dict} /Length n >>\nstream\n...\nendstream".
std::string stream_body(const std::string& data, const std::string& dict = "");

}  // namespace trovik::test
