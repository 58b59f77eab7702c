/*
 * Builds raw PDF bytes from object bodies numbered from 1, with exact byte offsets in a classic
 * xref table. It also provides zlib compression through qpdf pipelines and a stream body helper
 * whose /Length matches its data.
 */
#include "support/hand_pdf.hpp"

#include <cstdio>

#include <qpdf/Pl_Flate.hh>
#include <qpdf/Pl_String.hh>

namespace trovik::test {

std::string deflate(const std::string& bytes) {
    std::string out;
    Pl_String sink("sink", nullptr, out);
    // finish() flushes the compressor into the string sink; without it the output would be
    // incomplete.
    Pl_Flate flate("flate", &sink, Pl_Flate::a_deflate);
    flate.writeString(bytes);
    flate.finish();
    return out;
}

std::string hand_pdf(const std::vector<std::string>& bodies, const std::string& trailer,
                     const std::string& version) {
    // The second line is a comment of four bytes above 127, which by PDF convention marks the file
    // as binary.
    std::string out = "%PDF-" + version + "\n%\xE2\xE3\xCF\xD3\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        // Each offset is taken before the "n 0 obj" line, because xref entries point at the start
        // of the object.
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
    }
    std::size_t xref = out.size();
    out += "xref\n0 " + std::to_string(bodies.size() + 1) + "\n0000000000 65535 f \n";
    for (auto off : offsets) {
        char line[32];
        // Each entry is exactly 20 bytes: a ten-digit offset, a space, a five-digit generation, a
        // space, "n", a space, and a newline.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(bodies.size() + 1) + " " + trailer + " >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

std::string stream_body(const std::string& data, const std::string& dict) {
    // The length counts only the data; the newline before endstream is the end-of-line marker. For
    // example, "abc" gives "<< /Length 3 >>\nstream\nabc\nendstream".
    return "<< " + dict + (dict.empty() ? "" : " ") + "/Length " + std::to_string(data.size()) +
           " >>\nstream\n" + data + "\nendstream";
}

}  // namespace trovik::test
