#pragma once
// What a page cell of the Split or Organize grid showed in the last frame: its fill and the
// texts painted on it, read from the registry in drawing order.

#include <gtest/gtest.h>
#include <imgui.h>

#include <optional>
#include <string>
#include <vector>

#include "support/ui_driver.hpp"

namespace trovik::test {

struct PaintedOnCell {
    std::string text;
    float font_size = 0;
    ui::Vec2 centre;  // of the text's box
};

struct CellLook {
    ui::Rect rect;
    std::optional<ui::Colour> fill;
    std::optional<ui::Colour> outline;
    std::vector<PaintedOnCell> texts;
};

// The k-th cell of the central panel (0-based, drawing order) and what was painted after it
// up to the next cell; none when there is no such cell.
inline std::optional<CellLook> cell_look(const UiDriver& ui, std::size_t k) {
    const auto& widgets = ui.widgets();
    std::size_t seen = 0;
    for (std::size_t i = 0; i < widgets.size(); ++i) {
        if (widgets[i].kind != ui::WidgetKind::Cell || !widgets[i].window.empty() || seen++ != k) continue;
        CellLook look{.rect = widgets[i].rect, .fill = {}, .outline = {}, .texts = {}};
        for (std::size_t j = i + 1; j < widgets.size() && widgets[j].kind != ui::WidgetKind::Cell; ++j) {
            const auto& w = widgets[j];
            if (w.kind == ui::WidgetKind::FilledRect && !look.fill) look.fill = w.colour;
            if (w.kind == ui::WidgetKind::Outline && !look.outline) look.outline = w.colour;
            if (w.kind == ui::WidgetKind::PaintedText) look.texts.push_back({w.text, w.font_size, w.rect.centre()});
        }
        return look;
    }
    return std::nullopt;
}

inline std::size_t cell_count(const UiDriver& ui) { return ui.of_kind(ui::WidgetKind::Cell, "").size(); }

// How many cells stand in each row of the grid, top to bottom.
inline std::vector<std::size_t> cells_per_row(const UiDriver& ui) {
    std::vector<std::size_t> rows;
    std::optional<float> row_top;
    for (const auto& cell : ui.of_kind(ui::WidgetKind::Cell, "")) {
        if (!row_top || cell.rect.min.y != *row_top) {
            rows.push_back(0);
            row_top = cell.rect.min.y;
        }
        ++rows.back();
    }
    return rows;
}

// Turns the mouse wheel by `notches` (negative: towards the end) with the pointer at `at`, as
// the shell hands a wheel event to the toolkit; two frames, the pointer rests first.
inline void wheel(UiDriver& ui, ui::Vec2 at, float notches) {
    ui.move_to(at);
    ui.frame();
    ImGui::SetCurrentContext(ui.context());
    ImGui::GetIO().MouseWheel = notches;
    ui.frame();
}

}  // namespace trovik::test
