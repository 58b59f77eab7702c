#pragma once
// The real application on the headless driver, with fake dialogs and link opener: what a
// person at the window would see and do.

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_state.hpp"
#include "support/fake_services.hpp"
#include "support/ui_driver.hpp"

namespace trovik::test {

inline app::Config config_in(app::Language language, app::Theme theme = app::Theme::Light) {
    app::Config config;
    config.language = language;
    config.theme = theme;
    return config;
}

struct AppHarness {
    FakeFileDialogs dialogs;
    FakeLinkOpener links;
    FakeConfirmDialog confirm;
    UiDriver ui;
    app::AppState state;

    explicit AppHarness(app::Config config = config_in(app::Language::English))
        : state(std::move(config), &dialogs, &links, &confirm) {
        ui::apply_theme(ui.context(), state.config.theme);
        ui.attach(state);
        ui.frame(2);  // centred and scrolling containers settle in their second frame
    }

    const ui::WidgetRecord& get(std::string_view text, const Where& where = {}) {
        static const ui::WidgetRecord missing{};
        const ui::WidgetRecord* w = ui.find(text, where);
        EXPECT_NE(w, nullptr) << "no widget \"" << text << "\"";
        return w != nullptr ? *w : missing;
    }

    // Texts of the central panel's labels drawn after the widget `after` (by drawing order).
    std::vector<std::string> labels_after(std::string_view after, ui::WidgetKind kind) {
        std::vector<std::string> out;
        bool seen = false;
        for (const auto& w : ui.widgets()) {
            if (!w.window.empty()) continue;
            if (seen && (w.kind == ui::WidgetKind::Label || w.kind == ui::WidgetKind::Heading)) out.push_back(w.text);
            if (w.kind == kind && w.text == after) seen = true;
        }
        return out;
    }
};

}  // namespace trovik::test
