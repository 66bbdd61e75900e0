#include "application/WindowSystemChoice.h"

#include <gtest/gtest.h>

namespace {

struct WindowSystemChoiceCase
{
    const char *name;
    WindowSystemChoice::Session session;
    QByteArray platforms;
};

// Which platforms the program asks Qt for: X11 first wherever a Wayland
// session offers an X server, Wayland where it offers none, and nothing of
// its own outside Wayland or where the user named a platform.
TEST(WindowSystemChoiceTest, AWaylandSessionGoesThroughItsXServerWhenItHasOne)
{
    const WindowSystemChoiceCase cases[] = {
        {"Wayland with XWayland", {"wayland-0", ":0", "wayland", false}, "xcb;wayland"},
        {"Wayland display without a session type", {"wayland-0", ":1", "", false}, "xcb;wayland"},
        {"a Wayland session type alone", {"", ":0", "wayland", false}, "xcb;wayland"},
        {"Wayland without an X server", {"wayland-0", "", "wayland", false}, "wayland"},
        {"X11", {"", ":0", "x11", false}, ""},
        {"no display", {"", "", "", false}, ""},
        {"the user's platform in Wayland", {"wayland-0", ":0", "wayland", true}, ""},
        {"the user's platform without an X server", {"wayland-0", "", "wayland", true}, ""},
    };
    for (const auto &entry : cases)
        EXPECT_EQ(WindowSystemChoice::platformsFor(entry.session), entry.platforms) << entry.name;
}

// The arguments Qt gets: the program's own with the choice right after its
// name, and a platform argument of the user's taken as the user's choice.
TEST(WindowSystemChoiceTest, TheChoiceGoesBeforeTheDocumentsAndAUsersPlatformStands)
{
    char program[] = "mirovan", document[] = "a.set", platform[] = "-platform", offscreen[] = "offscreen";
    char *plain[] = {program, document, nullptr};
    char *named[] = {program, platform, offscreen, document, nullptr};
    WindowSystemChoice choice(2, plain, {"wayland-0", ":0", "wayland", false});
    ASSERT_EQ(choice.argc(), 4);
    EXPECT_STREQ(choice.argv()[1], "-platform");
    EXPECT_STREQ(choice.argv()[2], "xcb;wayland");
    EXPECT_STREQ(choice.argv()[3], "a.set");
    EXPECT_EQ(choice.argv()[4], nullptr);
    EXPECT_TRUE(WindowSystemChoice::Session::current(4, named).userNamedPlatform);
    EXPECT_EQ(WindowSystemChoice::Session::current(2, plain).userNamedPlatform,
              !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"));
}

// What a start that no window system can carry says: each display named,
// and what it lacks.
TEST(WindowSystemChoiceTest, TheMessageNamesWhatIsMissing)
{
    const auto onlyX11 = [](const char *name) { return QByteArray(name) == "xcb"; };
    const auto both = [](const char *) { return true; };
    struct
    {
        WindowSystemChoice::Session session;
        bool (*installed)(const char *);
        QString message;
    } cases[] = {
        {{"wayland-0", "", "wayland", false},
         onlyX11,
         "cannot show its windows: the Wayland display “wayland-0” needs Qt's Wayland platform, which is not "
         "installed (the qt6-wayland package); no X server is named in DISPLAY (XWayland would do)."},
        {{"wayland-0", "", "wayland", false},
         both,
         "cannot show its windows: the Wayland display “wayland-0” does not answer; no X server is named in "
         "DISPLAY (XWayland would do)."},
        {{"wayland-0", ":5", "wayland", false},
         both,
         "cannot show its windows: the Wayland display “wayland-0” does not answer; the X11 display “:5” does not "
         "answer."},
        {{"", "", "", false},
         both,
         "cannot show its windows: no display is named (neither WAYLAND_DISPLAY nor DISPLAY is set)."},
    };
    for (const auto &entry : cases)
        EXPECT_EQ(WindowSystemChoice::missingWindowSystemMessage(entry.session, entry.installed), entry.message);
}

} // namespace
