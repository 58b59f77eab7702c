#include "ui/ui.hpp"

#include <gtest/gtest.h>

#include "support/fake_services.hpp"
#include "support/ui_driver.hpp"

namespace trovik::ui {
namespace {

using test::UiDriver;
using test::Where;

TEST(Facade, RegistryFindsWidgetsByTheirText) {
    UiDriver ui;
    test::DrawingApp app([] {
        heading("📄 Heading");
        label("A label");
        button("▶ Run");
    });
    ui.attach(app);
    ui.frame(2);
    const WidgetRecord* h = ui.find("📄 Heading");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->kind, WidgetKind::Heading);
    EXPECT_EQ(h->window, "");
    const WidgetRecord* b = ui.find("▶ Run", WidgetKind::Button);
    ASSERT_NE(b, nullptr);
    EXPECT_GT(b->rect.min.y, h->rect.max.y);
    EXPECT_EQ(ui.labels(), (std::vector<std::string>{"📄 Heading", "A label"}));
}

}  // namespace
}  // namespace trovik::ui
