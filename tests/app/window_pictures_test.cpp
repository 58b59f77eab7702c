// Pictures of the real window under an X server in every mode and with every floating window,
// in the languages whose scripts differ most. They are kept for a look by eye; the test checks
// that each one was drawn.
#include <gtest/gtest.h>

#include "app/app_state.hpp"
#include "app/window_pictures.hpp"
#include "platform/x_display.hpp"

namespace trovik::test {
namespace {

struct Scene {
    const char* name;
    app::Mode mode;
    bool about = false;
    bool settings = false;
    bool guide = false;
    bool many_files = false;  // enough rows that the list scrolls
    bool dark = false;
};

// A state as a person would have it after some work: lists filled, results shown.
void fill(app::AppState& state) {
    state.merge_files = {"/home/anna/Rechnungen/Rechnung-2026-01.pdf", "/home/anna/Verträge/Mietvertrag.pdf",
                         "/home/anna/scan 3.pdf"};
    state.merge_status = "✅ Erfolgreich gespeichert: /home/anna/merged.pdf";
    state.create_files = {"/home/anna/Bilder/Urlaub.jpg", "/home/anna/notiz.txt"};
    state.create_status = "❌ Fehler: Keine Dateien";
    state.split_status = "Geladen: 12 Seiten";
    state.organize_status = "Geladen: 3 Seiten";
    state.convert_status = "✅ Erfolgreich: /home/anna/converted.txt";
}

TEST(WindowPictures, EveryModeAndWindowInFourLanguages) {
    if (!hold_x_display()) GTEST_SKIP() << "needs an X display (xvfb-run)";
    const std::vector<Scene> scenes = {
        {"merge", app::Mode::Merge},       {"split", app::Mode::Split},
        {"organize", app::Mode::Organize}, {"convert", app::Mode::Convert},
        {"create", app::Mode::Create},     {"about", app::Mode::Merge, true, false, false},
        {"settings", app::Mode::Merge, false, true, false}, {"guide", app::Mode::Merge, false, false, true},
        {"merge_many_dark", app::Mode::Merge, false, false, false, true, true},
        {"create_many", app::Mode::Create, false, false, false, true, false},
    };
    take_window_pictures(scenes, [](app::AppState& state, const Scene& s) {
        state.show_about = s.about;
        state.show_settings = s.settings;
        state.show_guide = s.guide;
        fill(state);
        if (s.many_files) {
            for (int i = 1; i <= 25; ++i) {
                state.merge_files.push_back(fmt::format("/home/anna/Scans/Seite {:02}.pdf", i));
                state.create_files.push_back(fmt::format("/home/anna/Fotos/Bild {:02}.png", i));
            }
        }
    });
}

}  // namespace
}  // namespace trovik::test
