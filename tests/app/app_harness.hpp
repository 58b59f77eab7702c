#pragma once
// The real application on the headless driver, with fake dialogs and link opener: what a
// person at the window would see and do.

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_state.hpp"
#include "support/fake_services.hpp"
#include "support/temp_dir.hpp"
#include "support/ui_driver.hpp"

namespace trovik::test {

// The call was the save dialog of a PDF output proposing `name`, with no start folder.
inline void expect_pdf_save_dialog(const DialogCall& call, std::string_view name) {
    EXPECT_EQ(call.kind, DialogKind::SaveFile);
    ASSERT_TRUE(call.filter);
    EXPECT_EQ(call.filter->name, "PDF");
    EXPECT_EQ(call.filter->extensions, std::vector<std::string>{"pdf"});
    EXPECT_EQ(call.proposed_name, name);
    EXPECT_FALSE(call.start_folder);
}

inline app::Config config_in(app::Language language, app::Theme theme = app::Theme::Light) {
    app::Config config;
    config.language = language;
    config.theme = theme;
    return config;
}

// A fresh working directory for a test of the settings file, which is relative to it.
class InTempWorkingDir : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.path());
    }
    void TearDown() override { std::filesystem::current_path(previous_); }
    TempDir dir_;
    std::filesystem::path previous_;
};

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
    // The window in `mode`, settled.
    AppHarness(app::Mode mode, app::Language language) : AppHarness(config_in(language)) {
        state.mode = mode;
        ui.frame(2);
    }

    const app::UiTexts& texts() const { return app::ui_texts(state.config.language); }

    // The Split or Organize open button with the dialog answering `path`; frames enough for the
    // grid to settle.
    void open(const std::filesystem::path& path) {
        dialogs.answer_pick_file(path);
        ASSERT_TRUE(ui.click(texts().open_pdf_button, ui::WidgetKind::Button));
        ui.frame(2);
    }

    const ui::WidgetRecord& get(std::string_view text, const Where& where = {}) {
        static const ui::WidgetRecord missing{};
        const ui::WidgetRecord* w = ui.find(text, where);
        EXPECT_NE(w, nullptr) << "no widget \"" << text << "\"";
        return w != nullptr ? *w : missing;
    }

    // Answers the next save dialog with `out` (its folder made first) and clicks `button`.
    void save_through(std::string_view button, const std::filesystem::path& out) {
        std::filesystem::create_directories(out.parent_path());
        dialogs.answer_save_file(out);
        ASSERT_TRUE(ui.click(button, ui::WidgetKind::Button));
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
