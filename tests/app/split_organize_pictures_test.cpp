// Pictures of the Split and Organize panels in the real window under an X server: ranges marked
// on the grid, and a page in the middle of a drag, in the languages whose scripts differ most.
// They are kept for a look by eye; the test checks that each one was drawn.
#include <gtest/gtest.h>

#include "app/app_state.hpp"
#include "app/status_texts.hpp"
#include "app/window_pictures.hpp"
#include "platform/x_display.hpp"

namespace trovik::test {
namespace {

struct Scene {
    const char* name;
    app::Mode mode;
    bool dark = false;
    bool many_ranges = false;
    bool short_document = false;  // the whole panel fits: buttons and status line in view
};

void fill(app::AppState& state, const Scene& scene) {
    const app::UiTexts& texts = app::ui_texts(state.config.language);
    // As a drag leaves it: page 1 carried two cells on, the button still down.
    state.organize_file = "/home/anna/Scans/Vertrag gescannt.pdf";
    state.page_order = {2, 3, 1, 4, 5, 6, 7, 8, 9};
    state.dragged_index = 2;
    state.organize_status = app::fill_page_count(texts.loaded_pages, 9);
    state.split_file = "/home/anna/Berichte/Jahresbericht 2026.pdf";
    state.split_page_count = 14;
    state.split_ranges = {{1, 3}, {4, 4}, {6, 9}, {8, 12}};
    if (scene.short_document) {
        state.split_page_count = 6;
        state.split_ranges = {{1, 2}, {4, 6}};
        state.split_status = "✅ 2 Dateien erstellt";
        return;
    }
    if (scene.many_ranges) {
        for (std::uint64_t p = 1; p <= 8; ++p) state.split_ranges.push_back({p, p});
    }
    state.split_status = app::fill_page_count(texts.loaded_pages, 14);
}

TEST(SplitOrganizePictures, RangesAndADragInFourLanguages) {
    if (!hold_x_display()) GTEST_SKIP() << "needs an X display (xvfb-run)";
    const std::vector<Scene> scenes = {
        {"split_ranges", app::Mode::Split},
        {"split_short", app::Mode::Split, false, false, true},
        {"split_many_ranges", app::Mode::Split, false, true},
        {"organize_drag", app::Mode::Organize},
        {"organize_drag_dark", app::Mode::Organize, true},
    };
    take_window_pictures(scenes, [](app::AppState& state, const Scene& s) { fill(state, s); });
}

}  // namespace
}  // namespace trovik::test
