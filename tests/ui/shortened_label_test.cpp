// Labels shortened to the room left in a row, with the whole text on hover.
#include "ui/ui.hpp"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <memory>
#include <string>

#include "text/text.hpp"
#include "support/ui_driver.hpp"

namespace trovik::ui {
namespace {

using test::UiDriver;

struct Row {
    UiDriver ui;
    std::unique_ptr<test::DrawingApp> app;
    std::string text;
    ShortenAt at = ShortenAt::End;
    int clicks = 0;
    explicit Row(std::string t, ShortenAt where = ShortenAt::End) : text(std::move(t)), at(where) {
        app = std::make_unique<test::DrawingApp>([this] {
            horizontal([&] {
                shortened_label(text, button_width("❌ Remove"), at);
                right_to_left([&] {
                    if (button("❌ Remove")) ++clicks;
                });
            });
        });
        ui.attach(*app);
        ui.frame(2);
    }
    WidgetRecord only_label() {
        const auto labels = ui.of_kind(WidgetKind::Label);
        EXPECT_EQ(labels.size(), 1u);
        return labels.empty() ? WidgetRecord{} : labels[0];
    }
};

TEST(ShortenedLabel, AShortTextIsShownWholeWithoutHoverText) {
    Row row("1. 📄 report.pdf");
    EXPECT_EQ(row.only_label().text, "1. 📄 report.pdf");
    EXPECT_TRUE(row.ui.of_kind(WidgetKind::HoverText).empty());
}

// Cut at either end, the label and the button share the row without overlapping, the button
// inside the 900-wide window and working; the whole text shows on hover.
TEST(ShortenedLabel, ALongTextGivesWayToTheButtonAndShowsWholeOnHover) {
    // Multi-byte characters near both ends: a cut must fall between characters.
    const std::string name = "Größenübersicht " + std::string(200, 'x') + " Привет 📄 end.pdf";
    for (const ShortenAt at : {ShortenAt::End, ShortenAt::Start}) {
        Row row(name, at);
        const WidgetRecord label = row.only_label();
        const WidgetRecord* button = row.ui.find("❌ Remove", WidgetKind::Button);
        ASSERT_NE(button, nullptr);
        EXPECT_LE(label.rect.max.x, button->rect.min.x);
        EXPECT_LE(button->rect.max.x, 900);
        EXPECT_GT(label.rect.width(), 600) << "the room is used, not wasted";
        EXPECT_EQ(text::lossy_utf8(label.text), label.text);
        if (at == ShortenAt::End) {
            EXPECT_TRUE(label.text.starts_with("Größenübersicht ")) << label.text;
            EXPECT_TRUE(label.text.ends_with("x…")) << label.text;
        } else {
            EXPECT_TRUE(label.text.starts_with("…x")) << label.text;
            EXPECT_TRUE(label.text.ends_with(" Привет 📄 end.pdf")) << label.text;
        }

        const auto hovers = row.ui.of_kind(WidgetKind::HoverText);
        ASSERT_EQ(hovers.size(), 1u);
        EXPECT_EQ(hovers[0].text, name);
        EXPECT_FALSE(hovers[0].hovered);
        row.ui.move_to(label.rect.centre());
        row.ui.frame();
        EXPECT_TRUE(row.ui.of_kind(WidgetKind::HoverText).at(0).hovered);
        // The whole text is wider than the window: its hover text wraps to stay inside (its
        // size settles in the second frame).
        row.ui.frame(2);
        ImGui::SetCurrentContext(row.ui.context());
        const ImGuiWindow* tooltip = ImGui::FindWindowByName("##Tooltip_00");
        ASSERT_NE(tooltip, nullptr);
        EXPECT_GE(tooltip->Pos.x, 0);
        EXPECT_LE(tooltip->Pos.x + tooltip->Size.x, 900);
        EXPECT_GT(tooltip->Size.y, 2 * label.rect.height()) << "on several lines";

        ASSERT_TRUE(row.ui.click("❌ Remove", WidgetKind::Button));
        EXPECT_EQ(row.clicks, 1);
    }
}

// No room at all: the ellipsis alone, never an overlap.
TEST(ShortenedLabel, WithNoRoomOnlyTheEllipsisStays) {
    UiDriver ui;
    test::DrawingApp app([] {
        horizontal([] { shortened_label("a rather long text", 2000); });
    });
    ui.attach(app);
    ui.frame(2);
    ASSERT_EQ(ui.of_kind(WidgetKind::Label).size(), 1u);
    EXPECT_EQ(ui.of_kind(WidgetKind::Label)[0].text, "…");
}

}  // namespace
}  // namespace trovik::ui
