#include "platform/file_dialogs_gtk.hpp"

#include <gtest/gtest.h>

#include <clocale>

#include <gtk/gtk.h>

#include "platform/child_process.hpp"
#include "platform/x_display.hpp"

namespace trovik::platform {
namespace {

TEST(GtkFileFilter, PatternsMatchTheExtensionInAnyLetterCase) {
    const std::pair<const char*, const char*> cases[] = {
        {"pdf", "*.[pP][dD][fF]"},
        {"PDF", "*.[pP][dD][fF]"},
        {"jpeg", "*.[jJ][pP][eE][gG]"},
        {"7z", "*.7[zZ]"},
        {"tar.gz", "*.[tT][aA][rR].[gG][zZ]"},
        {"a*b", "*.[aA][*][bB]"},
    };
    for (const auto& [extension, pattern] : cases) EXPECT_EQ(case_insensitive_pattern(extension), pattern);
}

TEST(GtkFileFilter, TheFilterOffersEveryCaseOfTheExtensionAndNothingElse) {
    // GTK's own matcher decides what the dialog offers.
    GtkFileFilter* filter = gtk_file_filter_new();
    g_object_ref_sink(filter);
    gtk_file_filter_add_pattern(filter, case_insensitive_pattern("pdf").c_str());
    auto offered = [&](const char* name) {
        GtkFileFilterInfo info{};
        info.contains = GTK_FILE_FILTER_DISPLAY_NAME;
        info.display_name = name;
        return gtk_file_filter_filter(filter, &info) == TRUE;
    };
    for (const char* name : {"a.pdf", "B.PDF", "Report 2024.Pdf", "x.tar.pDf"}) EXPECT_TRUE(offered(name)) << name;
    for (const char* name : {"a.pdfx", "pdf", "a.pd", "a.pdf.txt"}) EXPECT_FALSE(offered(name)) << name;
    g_object_unref(filter);
}

TEST(GtkStart, KeepsTheProgramsLocale) {
    if (!test::hold_x_display()) GTEST_SKIP() << "needs an X display (xvfb-run)";
    std::string before = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(before, "C");
    {
        // A desktop whose language is plain C (or one with a decimal comma).
        test::ScopedEnv env{{{"LC_ALL", "C"}}};
        ASSERT_TRUE(start_gtk());
    }
    EXPECT_EQ(std::string(std::setlocale(LC_ALL, nullptr)), before);
}

}  // namespace
}  // namespace trovik::platform
