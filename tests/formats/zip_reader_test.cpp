/*
 * Checks read_zip_member, which returns the bytes of one named member of a ZIP archive or an error
 * string. The archives come from write_zip (store and deflate) and from the zip command-line tool
 * (bzip2 and a password), so one reader has to cope with each method. Member names are matched
 * byte for byte and never resolved as paths. Every failure message contains the archive's path.
 */
#include "formats/zip_reader.hpp"

#include <gtest/gtest.h>

#include "formats/zip_fixtures.hpp"
#include "pdf/ops_fixtures.hpp"
#include "support/pdf_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace trovik::formats {
namespace {

// Non-ASCII letters and a 5000-byte run make the member long enough to compress, and UTF-8 bytes
// must come back unchanged.
const std::string content = "<doc><p>Grüße, " + std::string(5000, 'x') + "</p></doc>\n";

TEST(ZipReader, ReadsAMemberWhateverItsCompression) {
    test::TempDir dir;
    const test::ZipMembers members = {{"mimetype", "application/x"}, {"content.xml", content}};
    test::write_zip(dir / "stored.zip", members, "store");
    test::write_zip(dir / "deflated.zip", members, "deflate");
    test::write_bytes(dir / "content.xml", content);
    // write_zip offers only store and deflate, so the bzip2 archive comes from the zip tool; -j
    // drops the folder so the member is named plain content.xml.
    const auto zipped = test::run_command({"zip", "-q", "-j", "-Z", "bzip2", (dir / "bzip2.zip").string(),
                                           (dir / "content.xml").string()});
    // If the zip tool is missing or fails, the test stops here with its output rather than blaming
    // the reader.
    ASSERT_EQ(zipped.exit_code, 0) << zipped.output;
    for (const char* name : {"stored.zip", "deflated.zip", "bzip2.zip"}) {
        auto read = read_zip_member(dir / name, "content.xml");
        ASSERT_TRUE(read) << name << ": " << read.error();
        EXPECT_EQ(*read, content) << name;
    }
}

TEST(ZipReader, MemberNamesMatchExactly) {
    test::TempDir dir;
    test::write_zip(dir / "a.zip", {{"Content.xml", "upper"}, {"sub/content.xml", "nested"}}, "deflate");
    EXPECT_EQ(read_zip_member(dir / "a.zip", "Content.xml").value_or(""), "upper");
    EXPECT_EQ(read_zip_member(dir / "a.zip", "sub/content.xml").value_or(""), "nested");
    // Only the case differs from Content.xml, and that is enough to make the member absent.
    auto missing = read_zip_member(dir / "a.zip", "content.xml");
    ASSERT_FALSE(missing);
    // The whole message is fixed: archive path, then " has no member ", then the name asked for.
    EXPECT_EQ(missing.error(), (dir / "a.zip").string() + " has no member content.xml");

    // Names are compared, never followed: "../content.xml" is another member, and nothing is
    // written beside the archive.
    test::write_zip(dir / "b.zip", {{"../content.xml", "outside"}, {"x/../content.xml", "dotted"}}, "deflate");
    // Neither "../content.xml" nor "x/../content.xml" is normalized to content.xml.
    EXPECT_FALSE(read_zip_member(dir / "b.zip", "content.xml"));
    EXPECT_EQ(read_zip_member(dir / "b.zip", "../content.xml").value_or(""), "outside");
    // Only the two archives are in the folder, so reading the dotted names created no file beside
    // them.
    EXPECT_EQ(test::folder_entries(dir.path()), (std::vector<std::string>{"a.zip", "b.zip"}));
}

TEST(ZipReader, WhatCannotBeReadIsAnError) {
    test::TempDir dir;
    // A plain text file with an archive extension: the extension alone does not make it readable.
    test::write_bytes(dir / "text.odt", "just a plain text file\n");
    test::write_bytes(dir / "content.xml", content);
    // The member is encrypted with -P, so its bytes cannot be read without the password.
    const auto zipped = test::run_command({"zip", "-q", "-j", "-P", "secret", (dir / "locked.zip").string(),
                                           (dir / "content.xml").string()});
    ASSERT_EQ(zipped.exit_code, 0) << zipped.output;
    // Three kinds of failure: not a ZIP at all, no file at all, and an encrypted member.
    for (const char* name : {"text.odt", "missing.odt", "locked.zip"}) {
        auto read = read_zip_member(dir / name, "content.xml");
        ASSERT_FALSE(read) << name;
        // Whatever the cause, the message must name the file it came from.
        EXPECT_NE(read.error().find((dir / name).string()), std::string::npos) << read.error();
    }
}

}  // namespace
}  // namespace trovik::formats
