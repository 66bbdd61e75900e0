#include "support/EventLoopWait.h"
#include "support/PrivateHome.h"
#include "ui/ZEPApplication.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Whether the X server of $DISPLAY (":N" on this machine) takes a
// connection now.
bool displayAnswers(const QByteArray &display)
{
    const qsizetype colon = display.indexOf(':');
    if (colon != 0)
        return true; // a remote or unusual display: let Qt try it
    const QByteArray number = display.mid(1).split('.').value(0);
    const QByteArray path = "/tmp/.X11-unix/X" + number;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (std::size_t(path.size()) >= sizeof(address.sun_path))
        return true;
    std::copy(path.begin(), path.end(), address.sun_path);
    const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (socket < 0)
        return true;
    const bool connected = ::connect(socket, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    ::close(socket);
    return connected;
}

// A virtual display on a loaded machine may refuse connections for a
// moment; Qt gives up at the first refusal, so wait for it (before the
// application exists, the wait sleeps between checks).
void waitForDisplay()
{
    const QByteArray display = qgetenv("DISPLAY");
    if (!display.isEmpty())
        spinMainLoopUntil([&display] { return displayAnswers(display); });
}

} // namespace

// The main of every test program that makes widgets (the framework's GUI
// tests and the application's tests): the framework's application (a
// QApplication with the key routing), so windows and layers can be made,
// looking as the program looks, and a private home folder. The test
// command runs these programs on a virtual display.
int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS(); // listing needs no display
    // A display connection that breaks must fail a test, not kill the run.
    std::signal(SIGPIPE, SIG_IGN);
    PrivateHome home;
    // The device layer's JACK backend looks for this process's own server
    // (a test may start one under that name), never the user's.
    qputenv("JACK_DEFAULT_SERVER", "mirovan-test-" + QByteArray::number(::getpid()));
    waitForDisplay();
    ZEPApplication::useMenuBarsInTheirWindows();
    ZEPApplication application(argc, argv);
    application.useDarkAppearance();
    return RUN_ALL_TESTS();
}
