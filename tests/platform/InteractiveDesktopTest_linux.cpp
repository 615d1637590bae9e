// Linux: the desktop is reached through DISPLAY or WAYLAND_DISPLAY.
#include "platform/InteractiveDesktop.h"
#include "testkit/ScopedEnv.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

TEST(InteractiveDesktopLinux, ADisplayOrAWaylandDisplayIsADesktop)
{
    struct Case {
        std::optional<QByteArray> display;
        std::optional<QByteArray> wayland;
        bool desktop;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, false}, // a service or a job
        {"", "", false}, // set but empty is not set
        {":0", std::nullopt, true}, // X11
        {std::nullopt, "wayland-0", true}, // Wayland
        {":1", "wayland-1", true}, // both
        {"", "wayland-0", true},
    };
    for (const Case& c : cases) {
        const testkit::TScopedEnv display("DISPLAY", c.display);
        const testkit::TScopedEnv wayland("WAYLAND_DISPLAY", c.wayland);
        EXPECT_EQ(platform::HasInteractiveDesktop(), c.desktop)
            << c.display.value_or("(unset)").constData() << " " << c.wayland.value_or("(unset)").constData();
    }
}

} // namespace
