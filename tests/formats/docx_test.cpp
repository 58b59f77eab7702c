/*
 * Checks the DOCX writer. Text is escaped and cleaned for XML, and run properties become their run
 * XML. The package bytes must be the same whether they are built in memory, written through an
 * OutputFile, or streamed from a StreamedBody into a descriptor. A write error from the system,
 * forced with /dev/full, must pass through as the package's error unchanged.
 */
#include "formats/docx.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files.hpp"
#include "support/temp_dir.hpp"

namespace trovik::formats::docx {
namespace {

// The package's pieces go straight into a descriptor, so that the system's own write error
// (a full device) reaches the package.
Write into(int fd) {
    // Loops because write may take fewer bytes than it was given. The first failure returns the
    // errno text, and nothing after it is written.
    return [fd](std::string_view bytes) -> std::expected<void, std::string> {
        while (!bytes.empty()) {
            const ssize_t n = ::write(fd, bytes.data(), bytes.size());
            if (n < 0) return std::unexpected(platform::os_error_text(errno));
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return {};
    };
}

TEST(Docx, XmlText) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a < b & \"c\" 'd' > e", "a &lt; b &amp; &quot;c&quot; &apos;d&apos; &gt; e"},
        {std::string("x\0y\x01\x08\x0B\x1F z", 9), "xy z"},
        {"tab\tlf\ncr\r", "tab\tlf\ncr\r"},
        {"\xEF\xBF\xBE\xEF\xBF\xBF!", "!"},           // U+FFFE and U+FFFF are not characters of XML
        {"\xE9t\xC3\xA9", "\xEF\xBF\xBDt\xC3\xA9"},  // invalid UTF-8 shows as U+FFFD
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
    };
    // Cases: markup characters and both quote marks become entities; tab, LF and CR pass through;
    // a stray lead byte becomes U+FFFD; a four-byte sequence is kept as it is.
    for (const auto& [in, out] : cases) EXPECT_EQ(xml_text(in), out);
}

TEST(Docx, RunProperties) {
    Document document;
    Paragraph paragraph;
    // A run with no size and neither flag writes no w:rPr at all. Size 23 appears in both w:sz and
    // w:szCs exactly as given.
    paragraph.append({"plain", std::nullopt, false, false});
    paragraph.append({"styled", 23, true, true});
    document.append(paragraph);
    // An empty paragraph still writes its w:p element, as an empty pair.
    document.append(Paragraph{});
    std::string xml = document.document_xml();
    EXPECT_NE(xml.find("<w:p><w:r><w:t xml:space=\"preserve\">plain</w:t></w:r><w:r><w:rPr><w:b/><w:bCs/><w:i/><w:iCs/>"
                       "<w:sz w:val=\"23\"/><w:szCs w:val=\"23\"/></w:rPr><w:t xml:space=\"preserve\">styled</w:t></w:r></w:p><w:p></w:p>"),
              std::string::npos)
        << xml;
}

TEST(Docx, PackageThroughAFileAndItsWriteErrors) {
    Document document;
    document.append(Paragraph{{{"text", 24, false, false}}});
    // The same number goes to every package call in this file, so the outputs can be compared byte
    // for byte.
    auto bytes = package(document, 1700000000);
    ASSERT_TRUE(bytes) << bytes.error();

    test::TempDir dir;
    auto file = platform::OutputFile::create(dir / "out.docx");
    ASSERT_TRUE(file) << file.error();
    auto written = write_package(document, 1700000000, [&](std::string_view piece) { return file->write(piece); });
    ASSERT_TRUE(written) << written.error();
    // The file is read only after commit.
    ASSERT_TRUE(file->commit());
    EXPECT_EQ(test::read_bytes(dir / "out.docx"), *bytes);

    // Every write to /dev/full fails with ENOSPC, so the first piece the package writes fails.
    int full = ::open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    auto failed = write_package(document, 1700000000, into(full));
    ::close(full);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "No space left on device (os error 28)");
}

TEST(Docx, StreamedBodyGivesTheSamePackage) {
    // Enough paragraphs to pass through the scratch file in several pieces.
    Document document;
    // create returns an expected, since making the scratch file can fail.
    auto body = StreamedBody::create();
    ASSERT_TRUE(body) << body.error();
    for (int k = 0; k < 5000; ++k) {
        Paragraph paragraph{{{"paragraph " + std::to_string(k) + " <&>", 24, k % 2 == 0, false}, {" ", std::nullopt, false, false}}};
        document.append(paragraph);
        // Each paragraph goes both to the in-memory Document and to the streamed body, so the two
        // packages are built from the same content.
        ASSERT_TRUE(body->append(paragraph));
    }
    auto expected = package(document, 1700000000);
    ASSERT_TRUE(expected) << expected.error();
    test::TempDir dir;
    int fd = ::open((dir / "out.docx").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    auto written = write_package(*body, 1700000000, into(fd));
    ::close(fd);
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(test::read_bytes(dir / "out.docx"), *expected);

    // Even an empty body makes the package write something, so the /dev/full error still comes
    // back.
    auto empty = StreamedBody::create();
    ASSERT_TRUE(empty);
    int full = ::open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    auto failed = write_package(*empty, 1700000000, into(full));
    ::close(full);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "No space left on device (os error 28)");
}

}  // namespace
}  // namespace trovik::formats::docx
