#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

/*
    The window system the program shows its windows through, chosen before
    the application object is made.

    The meters are many windows the program places and whose places it
    keeps; Wayland lets a program neither place a window nor learn where it
    is. So in a Wayland session that also offers an X server (XWayland,
    named by DISPLAY) the windows go through X11, and through Wayland only
    when that X server does not answer; a Wayland session without one goes
    through Wayland (Qt alone would try X11 unless the session's type
    says Wayland). A platform the user named
    (QT_QPA_PLATFORM, the "-platform" argument) is left as it is. The
    choice is passed as the application's own "-platform" argument, so the
    environment that the programs it starts inherit stays the user's.

    When no window system can start, the program ends with status 1 and a
    message that names what is missing (the display that does not answer,
    or Qt's platform for it and its package), instead of Qt's abort.

        WindowSystemChoice windowSystem(argc, argv);
        ZEPApplication application(windowSystem.argc(), windowSystem.argv());
        windowSystem.applicationMade();

    The object must outlive the application object (Qt keeps its
    arguments). Main thread, before any other thread runs.
*/
class WindowSystemChoice
{
public:
    // The session's displays and the platform the user named, as the
    // environment and the arguments tell them.
    struct Session
    {
        QByteArray waylandDisplay;
        QByteArray x11Display;
        QByteArray sessionType;
        bool userNamedPlatform = false;

        static Session current(int argc, char **argv);
        bool isWayland() const;
    };

    // The platforms to try in order, as Qt's "-platform" takes them; empty
    // when Qt's own choice stands.
    static QByteArray platformsFor(const Session &session);

    // What the program says when no window system could start. The
    // predicate tells whether Qt's platform plugin of a name ("wayland",
    // "xcb") is installed.
    static QString missingWindowSystemMessage(const Session &session, bool (*pluginInstalled)(const char *name));

    // The choice for the session the environment and arguments tell.
    WindowSystemChoice(int argc, char **argv);
    WindowSystemChoice(int argc, char **argv, const Session &session);
    ~WindowSystemChoice();
    WindowSystemChoice(const WindowSystemChoice &) = delete;
    WindowSystemChoice &operator=(const WindowSystemChoice &) = delete;

    // The arguments for the application object, the choice among them.
    int &argc() noexcept { return argc_; }
    char **argv() noexcept { return pointers_.data(); }

    // The application object stands: its window system started.
    void applicationMade();

private:
    std::vector<QByteArray> arguments_;
    std::vector<char *> pointers_;
    int argc_ = 0;
    bool catching_ = false;
};
