#include "platform/file_dialogs_gtk.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <string>

#include <gtk/gtk.h>

#include "platform/child_process.hpp"
#include "platform/file_dialogs.hpp"
#include "platform/x_display.hpp"
#include "support/temp_dir.hpp"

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

// The shown chooser dialog, or null.
GtkWidget* shown_chooser() {
    GtkWidget* dialog = nullptr;
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* item = toplevels; item != nullptr; item = item->next) {
        auto* widget = GTK_WIDGET(item->data);
        if (GTK_IS_FILE_CHOOSER_DIALOG(widget) && gtk_widget_get_visible(widget)) dialog = widget;
    }
    g_list_free(toplevels);
    return dialog;
}

// What a shown chooser dialog offered before it was answered with a click on its accept button,
// as a person would answer it.
struct ChooserLook {
    int looks = 0;
    bool found = false;
    std::string folder;
    bool accept_enabled = false;
};

gboolean look_and_accept(gpointer data) {
    auto* look = static_cast<ChooserLook*>(data);
    GtkWidget* dialog = shown_chooser();
    if (dialog == nullptr) return G_SOURCE_CONTINUE;
    look->found = true;
    // With nothing chosen in it, a folder chooser names the folder it shows, once it has read
    // it (on a busy machine that takes a while).
    gchar* folder = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
    if (folder == nullptr && ++look->looks < 100) return G_SOURCE_CONTINUE;
    if (folder != nullptr) {
        look->folder = folder;
        g_free(folder);
    }
    GtkWidget* accept = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    look->accept_enabled = accept != nullptr && gtk_widget_is_sensitive(accept);
    if (look->accept_enabled) {
        gtk_button_clicked(GTK_BUTTON(accept));
    } else {
        gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    }
    return G_SOURCE_REMOVE;
}

// A key as the keyboard delivers it to the dialog's window.
void key_event(GtkWidget* dialog, GdkEventType type, guint keyval) {
    GdkWindow* window = gtk_widget_get_window(dialog);
    GdkDisplay* display = gdk_window_get_display(window);
    GdkEvent* event = gdk_event_new(type);
    event->key.window = GDK_WINDOW(g_object_ref(window));
    event->key.time = GDK_CURRENT_TIME;
    event->key.keyval = keyval;
    event->key.string = g_strdup("/");
    event->key.length = 1;
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys, &count) && count > 0) {
        event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
        event->key.group = static_cast<guint8>(keys[0].group);
    }
    g_free(keys);
    gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
    gtk_main_do_event(event);
    gdk_event_free(event);
}

// Typing a path starts with "/": GTK brings up its location entry on the press, and the
// release reaches that entry before it is on the screen.
gboolean type_slash_and_cancel(gpointer data) {
    GtkWidget* dialog = shown_chooser();
    if (dialog == nullptr) return G_SOURCE_CONTINUE;
    *static_cast<bool*>(data) = true;
    key_event(dialog, GDK_KEY_PRESS, GDK_KEY_slash);
    key_event(dialog, GDK_KEY_RELEASE, GDK_KEY_slash);
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    return G_SOURCE_REMOVE;
}

TEST(GtkFileDialogs, TypingAPathIntoTheDialogLeavesNothingOnStandardError) {
    if (!test::hold_x_display()) GTEST_SKIP() << "needs an X display (xvfb-run)";
    bool typed = false;
    std::string printed;
    {
        test::StderrCapture errors;
        g_timeout_add(300, type_slash_and_cancel, &typed);
        EXPECT_FALSE(native_file_dialogs().pick_file({.name = "PDF", .extensions = {"pdf"}}).has_value());
        printed = errors.text();
    }
    ASSERT_TRUE(typed);
    EXPECT_EQ(printed.find("Gtk-CRITICAL"), std::string::npos) << printed;
}

// The folder dialog opens in the folder it is given, whose Select button works at once; made,
// run and destroyed, it leaves nothing on standard error.
TEST(GtkFileDialogs, TheFolderDialogOpensInTheGivenFolderReadyToSelectIt) {
    if (!test::hold_x_display()) GTEST_SKIP() << "needs an X display (xvfb-run)";
    test::TempDir dir;
    const std::filesystem::path folder = dir / "Scans 2026 Übersicht";
    std::filesystem::create_directories(folder / "inner");
    ChooserLook look;
    std::optional<std::filesystem::path> picked;
    std::string printed;
    {
        test::StderrCapture errors;
        g_timeout_add(100, look_and_accept, &look);
        picked = native_file_dialogs().pick_folder(folder);
        printed = errors.text();
    }
    ASSERT_TRUE(look.found);
    EXPECT_EQ(look.folder, folder.string());
    EXPECT_TRUE(look.accept_enabled) << "Select is disabled";
    EXPECT_EQ(picked, folder);
    EXPECT_EQ(printed.find("Gtk-CRITICAL"), std::string::npos) << printed;
}

}  // namespace
}  // namespace trovik::platform
