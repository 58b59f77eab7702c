/*
 * Checks that apply_theme swaps only the colours of the context it is given, that style_is_dark
 * reports the result, and that Theme::System picks light or dark from a desktop preference or else
 * keeps what the context already had. Contexts creates ImGui contexts, destroys them at scope end,
 * and puts back whichever context was current before. stock builds the expected palette: the
 * matching ImGui scheme, passed through make_backgrounds_opaque. same_colours compares that
 * palette against a context's style with exact float equality.
 */
#include "ui/theme.hpp"

#include <gtest/gtest.h>
#include <imgui.h>
#include <stdlib.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace trovik::ui {
namespace {

using test::TempDir;

// The destructor destroys every context made through make(), then restores the context that was
// current at construction. Tests switch ImGui's global current context, so without this restore a
// later test would be left pointing at a destroyed context.
struct Contexts {
    Contexts() : previous(ImGui::GetCurrentContext()) {}
    ~Contexts() {
        for (ImGuiContext* context : created) ImGui::DestroyContext(context);
        ImGui::SetCurrentContext(previous);
    }
    ImGuiContext* make() {
        ImGuiContext* context = ImGui::CreateContext();
        created.push_back(context);
        return context;
    }
    // Switches to the context only to read it, then switches back. The returned reference points
    // into that context's own style, so it remains usable until the Contexts owner destroys the
    // context.
    static const ImGuiStyle& style_of(ImGuiContext* context) {
        ImGuiContext* const current = ImGui::GetCurrentContext();
        ImGui::SetCurrentContext(context);
        const ImGuiStyle& style = ImGui::GetStyle();
        ImGui::SetCurrentContext(current);
        return style;
    }
    ImGuiContext* previous;
    std::vector<ImGuiContext*> created;
};

// Applying the same opaque step as the themes means a full-palette comparison also checks window
// and popup opacity.
ImGuiStyle stock(bool dark) {
    ImGuiStyle style;
    if (dark) {
        ImGui::StyleColorsDark(&style);
    } else {
        ImGui::StyleColorsLight(&style);
    }
    make_backgrounds_opaque(style);
    return style;
}

// Walks every colour index up to ImGuiCol_COUNT and compares all four channels exactly. A single
// differing channel makes the styles count as different.
bool same_colours(const ImGuiStyle& a, const ImGuiStyle& b) {
    for (int i = 0; i < ImGuiCol_COUNT; ++i) {
        const ImVec4 x = a.Colors[i];
        const ImVec4 y = b.Colors[i];
        if (x.x != y.x || x.y != y.y || x.z != y.z || x.w != y.w) return false;
    }
    return true;
}

// Both contexts get custom padding, and bystander is left current before the call. This proves
// that apply_theme acts on its argument rather than on the current context, and that it hands the
// current context back unchanged.
TEST(ApplyTheme, LightAndDarkSetTheStockColoursOnTheGivenContextOnly) {
    Contexts contexts;
    ImGuiContext* bystander = contexts.make();
    ImGuiContext* target = contexts.make();
    ImGui::SetCurrentContext(bystander);
    ImGui::GetStyle().FramePadding = ImVec2(13, 7);
    ImGui::SetCurrentContext(target);
    ImGui::GetStyle().FramePadding = ImVec2(13, 7);
    ImGui::GetStyle().FrameRounding = 5;
    ImGui::SetCurrentContext(bystander);

    apply_theme(target, Theme::Light);
    EXPECT_TRUE(same_colours(Contexts::style_of(target), stock(false)));
    EXPECT_FALSE(style_is_dark(target));
    EXPECT_TRUE(same_colours(Contexts::style_of(bystander), ImGuiStyle()));
    EXPECT_EQ(ImGui::GetCurrentContext(), bystander);
    // Sizes and spacing are not part of the colour scheme.
    EXPECT_EQ(Contexts::style_of(target).FramePadding.x, 13);
    EXPECT_EQ(Contexts::style_of(target).FrameRounding, 5);

    apply_theme(target, Theme::Dark);
    EXPECT_TRUE(same_colours(Contexts::style_of(target), stock(true)));
    EXPECT_TRUE(style_is_dark(target));
    EXPECT_EQ(ImGui::GetCurrentContext(), bystander);
}

// The stock schemes draw floating windows and drop-down lists see-through; the themes do not.
TEST(ApplyTheme, WindowAndPopupBackgroundsAreOpaqueInBothThemes) {
    Contexts contexts;
    ImGuiContext* context = contexts.make();
    for (Theme theme : {Theme::Light, Theme::Dark}) {
        apply_theme(context, theme);
        const ImGuiStyle& style = Contexts::style_of(context);
        for (ImGuiCol colour : {ImGuiCol_WindowBg, ImGuiCol_PopupBg, ImGuiCol_TitleBg, ImGuiCol_TitleBgActive,
                                ImGuiCol_TitleBgCollapsed}) {
            EXPECT_EQ(style.Colors[colour].w, 1.0f) << ImGui::GetStyleColorName(colour) << " in theme "
                                                     << static_cast<int>(theme);
        }
    }
}

// Each case optionally applies a theme first (nullopt means a fresh context), then applies System
// with the given desktop preference. For example, "after Light, no preference" must end with the
// stock light palette.
TEST(ApplyTheme, SystemFollowsTheDesktopElseKeepsTheDarknessInForce) {
    struct Case {
        const char* what;
        std::optional<Theme> before;
        std::optional<bool> desktop;
        bool dark;
    };
    const std::vector<Case> cases = {
        {"fresh context, no preference: the toolkit's default", std::nullopt, std::nullopt, true},
        {"after Light, no preference", Theme::Light, std::nullopt, false},
        {"after Dark, no preference", Theme::Dark, std::nullopt, true},
        {"desktop prefers dark", Theme::Light, true, true},
        {"desktop prefers light", Theme::Dark, false, false},
        {"fresh context, desktop prefers light", std::nullopt, false, false},
    };
    for (const auto& c : cases) {
        // A new Contexts per case stops any theme from leaking between cases.
        Contexts contexts;
        ImGuiContext* context = contexts.make();
        if (c.before) apply_theme(context, *c.before);
        apply_theme(context, Theme::System, c.desktop);
        EXPECT_TRUE(same_colours(Contexts::style_of(context), stock(c.dark))) << c.what;
    }
}

// Saves five environment variables, then strips the session bus and schema directory and points
// the runtime and data directories at an empty folder. With no desktop preference readable, System
// must fall back.
TEST(ApplyTheme, SystemWithoutBusOrSchemaGivesTheToolkitDefault) {
    TempDir empty;
    const auto keep = [](const char* name) {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    };
    const std::vector<const char*> names = {"DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR", "XDG_DATA_DIRS",
                                            "GSETTINGS_SCHEMA_DIR", "GSETTINGS_BACKEND"};
    std::vector<std::optional<std::string>> saved;
    for (const char* name : names) saved.push_back(keep(name));
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ::unsetenv("GSETTINGS_SCHEMA_DIR");
    ::setenv("XDG_RUNTIME_DIR", empty.path().c_str(), 1);
    ::setenv("XDG_DATA_DIRS", empty.path().c_str(), 1);
    // Should the schema source already be loaded in this process, the memory backend still
    // holds no preference.
    ::setenv("GSETTINGS_BACKEND", "memory", 1);

    Contexts contexts;
    ImGuiContext* fresh = contexts.make();
    // A fresh context falls back to the dark default; a context already set to Light stays light.
    apply_theme(fresh, Theme::System);
    EXPECT_TRUE(same_colours(Contexts::style_of(fresh), stock(true)));
    ImGuiContext* light = contexts.make();
    apply_theme(light, Theme::Light);
    apply_theme(light, Theme::System);
    EXPECT_TRUE(same_colours(Contexts::style_of(light), stock(false)));

    // Restores each saved variable, and unsets those that were absent before the test.
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (saved[i]) {
            ::setenv(names[i], saved[i]->c_str(), 1);
        } else {
            ::unsetenv(names[i]);
        }
    }
}

}  // namespace
}  // namespace trovik::ui
