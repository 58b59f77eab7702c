#include "app/same_path.hpp"

#include <gtest/gtest.h>

namespace trovik::app {
namespace {

TEST(SamePath, ComparesComponentsAsText) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    const Case cases[] = {
        {R"(C:/x.pdf)", R"(C:/x.pdf)", true},
        {R"(C:/x.pdf)", R"(c:\x.pdf)", true},     // drive letter without regard to case
        {R"(C:/x.pdf)", R"(C:\x.pdf\)", true},    // trailing separator
        {R"(C:/x.pdf)", R"(C:/./x.pdf)", true},   // inner "."
        {R"(C:/x.pdf)", R"(C://x.pdf)", true},    // repeated separator
        {R"(C:/x.pdf)", R"(C:\X.pdf)", false},    // names keep their case
        {R"(C:/x.pdf)", R"(C:/sub/../x.pdf)", false},  // ".." is not resolved
        {R"(C:/x.pdf)", R"(D:/x.pdf)", false},
        {R"(C:x.pdf)", R"(C:/x.pdf)", false},     // no root against a root
        {R"(x.pdf)", R"(/x.pdf)", false},
        {R"(./x.pdf)", R"(x.pdf)", false},        // a leading "." counts
        {R"(a/./b.pdf)", R"(a\b.pdf)", true},
        {R"(/home/anna//b.pdf)", R"(/home/anna/b.pdf)", true},
        {R"(\\srv\share\a.pdf)", R"(\\srv\share/a.pdf)", true},
        {R"(\\srv\share)", R"(\\srv\share\)", true},
        {R"(\\srv\share\a.pdf)", R"(\\SRV\share\a.pdf)", false},  // shares compare exactly
        {R"(\\srv\share\a.pdf)", R"(/srv/share/a.pdf)", false},   // a share is not a root folder
        {R"(\\?\C:\a.pdf)", R"(\\?\c:\a.pdf)", true},
        {R"(\\?\C:\a.pdf)", R"(C:\a.pdf)", false},                // another kind of prefix
        {R"(\\?\C:\a/b.pdf)", R"(\\?\C:\a\b.pdf)", false},        // "/" is no separator there
        {R"(\\?\UNC\srv\share\a)", R"(\\srv\share\a)", false},
        {R"(\\?\UNC\srv\share\a)", R"(\\?\UNC\srv\share\\a)", true},
        {R"(\\.\COM1)", R"(\\.\COM1\)", true},
        {R"(/a/../b)", R"(/b)", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(same_path(c.a, c.b), c.same) << c.a << " vs " << c.b;
        EXPECT_EQ(same_path(c.b, c.a), c.same) << c.b << " vs " << c.a;
    }
    // Bytes that are not UTF-8 are names like any other.
    EXPECT_TRUE(same_path("/d/\xff.pdf", "/d//\xff.pdf"));
    EXPECT_FALSE(same_path("/d/\xff.pdf", "/d/\xfe.pdf"));
}

TEST(SamePath, PdfTestReadsTheExtensionOfTheLastComponent) {
    struct Case {
        const char* path;
        bool pdf;
    };
    const Case cases[] = {
        {"/d/a.pdf", true},
        {R"(C:\Docs\b.pdf)", true},
        {"/d/x.tar.pdf", true},
        {"/d/..pdf", true},       // the last dot is not the first character
        {"/d/a.pdf/", true},      // a trailing separator is no component
        {"/d/A.PDF", false},
        {"/d/a.Pdf", false},
        {"/d/.pdf", false},       // a leading dot starts no extension
        {"/d/a.pdf.txt", false},
        {"/d/a.", false},
        {"/d/apdf", false},
        {"/d/..", false},         // no last component
        {R"(C:\)", false},
        {"C:", false},
        {"/", false},
        {"/d/a.pd\xff", false},
    };
    for (const Case& c : cases) EXPECT_EQ(has_pdf_extension(c.path), c.pdf) << c.path;
}

TEST(SamePath, ListEntryShowsTheLastComponentOrTheWholePath) {
    EXPECT_EQ(list_entry_name(R"(C:\Docs\a.pdf)"), "a.pdf");
    EXPECT_EQ(list_entry_name("/home/anna/scan 3.pdf"), "scan 3.pdf");
    EXPECT_EQ(list_entry_name("/home/anna/Bilder/"), "Bilder");
    EXPECT_EQ(list_entry_name("/d/b\xff.pdf"), "b\xEF\xBF\xBD.pdf");
    // Roots have no final component: the row shows them whole.
    EXPECT_EQ(list_entry_name(R"(C:\)"), R"(C:\)");
    EXPECT_EQ(list_entry_name("/"), "/");
    EXPECT_EQ(list_entry_name("/d/.."), "/d/..");
}

}  // namespace
}  // namespace trovik::app
