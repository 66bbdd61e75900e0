#include "application/WindowSystemChoice.h"

#include <QCoreApplication>
#include <QDir>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// X11 first: there the program places its windows and reads where they
// are. Wayland when no X server answers.
constexpr const char *windowSystemChoiceXFirst = "xcb;wayland";
// A Wayland session without an X server: Qt would try X11 alone unless the
// session's type says Wayland.
constexpr const char *windowSystemChoiceWaylandOnly = "wayland";

QtMessageHandler &windowSystemChoicePreviousHandler()
{
    static QtMessageHandler previous = nullptr;
    return previous;
}

// Whether a folder Qt loads plugins from holds a platform plugin whose file
// begins with "libq<name>" ("libqwayland-egl.so", "libqxcb.so").
bool windowSystemPluginInstalled(const char *name)
{
    QStringList folders = QCoreApplication::libraryPaths();
    const QString platformPath = qEnvironmentVariable("QT_QPA_PLATFORM_PLUGIN_PATH");
    QStringList platformFolders;
    if (!platformPath.isEmpty())
        platformFolders.append(platformPath);
    for (const QString &folder : folders)
        platformFolders.append(folder + QStringLiteral("/platforms"));
    const QStringList pattern{QStringLiteral("libq%1*").arg(QString::fromLatin1(name))};
    for (const QString &folder : platformFolders)
        if (!QDir(folder).entryList(pattern, QDir::Files).isEmpty())
            return true;
    return false;
}

// Qt ends the program when no platform plugin starts; the program says what
// is missing instead, and ends as a failed start, not a crash. Every other
// message goes on to the handler before.
void windowSystemChoiceMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtFatalMsg) {
        const auto session = WindowSystemChoice::Session::current(0, nullptr);
        const QByteArray text =
            WindowSystemChoice::missingWindowSystemMessage(session, windowSystemPluginInstalled).toUtf8();
        std::fprintf(stderr, "Mirovan: %s\n", text.constData());
        std::fflush(stderr);
        // The application object is half made: nothing of the program's
        // own runs yet, so nothing is left to store or close.
        std::_Exit(EXIT_FAILURE);
    }
    if (QtMessageHandler previous = windowSystemChoicePreviousHandler())
        previous(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

QString windowSystemProblem(const char *kind, const QByteArray &display, const char *plugin, const char *package,
                            bool (*pluginInstalled)(const char *name))
{
    const QString name = QString::fromLocal8Bit(display);
    if (!pluginInstalled(plugin))
        return QStringLiteral("the %1 display “%2” needs Qt's %1 platform, which is not installed (the %3 package)")
            .arg(QLatin1String(kind), name, QLatin1String(package));
    return QStringLiteral("the %1 display “%2” does not answer").arg(QLatin1String(kind), name);
}

} // namespace

WindowSystemChoice::Session WindowSystemChoice::Session::current(int argc, char **argv)
{
    Session session;
    session.waylandDisplay = qgetenv("WAYLAND_DISPLAY");
    session.x11Display = qgetenv("DISPLAY");
    session.sessionType = qgetenv("XDG_SESSION_TYPE");
    session.userNamedPlatform = !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
    for (int index = 1; index < argc; ++index)
        if (std::strcmp(argv[index], "-platform") == 0 || std::strcmp(argv[index], "--platform") == 0)
            session.userNamedPlatform = true;
    return session;
}

bool WindowSystemChoice::Session::isWayland() const
{
    return !waylandDisplay.isEmpty() || sessionType == "wayland";
}

QByteArray WindowSystemChoice::platformsFor(const Session &session)
{
    if (session.userNamedPlatform || !session.isWayland())
        return {};
    return session.x11Display.isEmpty() ? windowSystemChoiceWaylandOnly : windowSystemChoiceXFirst;
}

QString WindowSystemChoice::missingWindowSystemMessage(const Session &session,
                                                       bool (*pluginInstalled)(const char *name))
{
    QStringList problems;
    if (!session.waylandDisplay.isEmpty())
        problems.append(
            windowSystemProblem("Wayland", session.waylandDisplay, "wayland", "qt6-wayland", pluginInstalled));
    if (!session.x11Display.isEmpty())
        problems.append(windowSystemProblem("X11", session.x11Display, "xcb", "libqt6gui6", pluginInstalled));
    if (problems.isEmpty())
        problems.append(QStringLiteral("no display is named (neither WAYLAND_DISPLAY nor DISPLAY is set)"));
    else if (session.x11Display.isEmpty())
        problems.append(QStringLiteral("no X server is named in DISPLAY (XWayland would do)"));
    return QStringLiteral("cannot show its windows: %1.").arg(problems.join(QStringLiteral("; ")));
}

WindowSystemChoice::WindowSystemChoice(int argc, char **argv)
    : WindowSystemChoice(argc, argv, Session::current(argc, argv))
{
}

WindowSystemChoice::WindowSystemChoice(int argc, char **argv, const Session &session)
{
    for (int index = 0; index < argc; ++index)
        arguments_.emplace_back(argv[index]);
    const QByteArray platforms = platformsFor(session);
    if (!platforms.isEmpty()) {
        // After the program's name: Qt takes its own arguments out before
        // the program reads its documents.
        const auto afterName = arguments_.begin() + (arguments_.empty() ? 0 : 1);
        arguments_.insert(afterName, {QByteArrayLiteral("-platform"), platforms});
    }
    for (QByteArray &argument : arguments_)
        pointers_.push_back(argument.data());
    argc_ = int(arguments_.size());
    pointers_.push_back(nullptr);
    windowSystemChoicePreviousHandler() = qInstallMessageHandler(windowSystemChoiceMessage);
    catching_ = true;
}

WindowSystemChoice::~WindowSystemChoice()
{
    applicationMade();
}

void WindowSystemChoice::applicationMade()
{
    if (!catching_)
        return;
    qInstallMessageHandler(windowSystemChoicePreviousHandler());
    catching_ = false;
}
