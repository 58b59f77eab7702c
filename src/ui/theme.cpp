/*
 * Applies the toolkit's stock light or dark colour scheme to a given context and makes its window,
 * popup and collapsed-title backgrounds fully opaque. The theme functions switch to the target
 * context, read or change its style, and then restore the context that was current before. Callers
 * can therefore use them whatever context is current.
 */
#include "ui/theme.hpp"

#include <imgui.h>

#include "platform/desktop_theme.hpp"

namespace trovik::ui {

void make_backgrounds_opaque(ImGuiStyle& style) {
    // The stock schemes let the panel show through floating windows and drop-down lists.
    for (ImGuiCol colour : {ImGuiCol_WindowBg, ImGuiCol_PopupBg, ImGuiCol_TitleBgCollapsed}) {
        style.Colors[colour].w = 1.0f;
    }
}

bool style_is_dark(ImGuiContext* context) {
    if (context == nullptr) {
        return false;
    }
    ImGuiContext* const previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(context);
    const ImVec4 background = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
    ImGui::SetCurrentContext(previous);
    // Weighted luminance of the window background, compared with mid-grey. For example, a
    // background of 0.94 on each channel gives 0.94, which is light; 0.06 gives 0.06, which is
    // dark.
    const float luminance = 0.2126f * background.x + 0.7152f * background.y + 0.0722f * background.z;
    return luminance < 0.5f;
}

void apply_theme(ImGuiContext* context, Theme theme, std::optional<bool> desktop_prefers_dark) {
    if (context == nullptr) {
        return;
    }
    // Any value other than Dark starts as light; only System looks further.
    bool dark = theme == Theme::Dark;
    if (theme == Theme::System) {
        dark = desktop_prefers_dark.value_or(style_is_dark(context));
    }
    ImGuiContext* const previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(context);
    if (dark) {
        ImGui::StyleColorsDark();
    } else {
        ImGui::StyleColorsLight();
    }
    make_backgrounds_opaque(ImGui::GetStyle());
    ImGui::SetCurrentContext(previous);
}

void apply_theme(ImGuiContext* context, Theme theme) {
    apply_theme(context, theme,
                theme == Theme::System ? platform::desktop_prefers_dark() : std::nullopt);
}

}  // namespace trovik::ui
