#include "ui/ZEPApplication.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <thread>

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
// moment; Qt gives up at the first refusal, so wait for it a little.
void waitForDisplay()
{
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty())
        return;
    for (int attempt = 0; attempt < 100 && !displayAnswers(display); ++attempt)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

} // namespace

// Application tests run with the framework's application (a QApplication
// with the key routing) so windows and layers can be made; the test
// command runs them on a virtual display. The home folder, user defaults
// and the data folder are private ones, so no test touches the user's
// files.
int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS(); // listing needs no display
    // A display connection that breaks must fail a test, not kill the run.
    std::signal(SIGPIPE, SIG_IGN);
    QTemporaryDir home;
    QTemporaryDir configuration;
    QTemporaryDir data;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", configuration.path().toUtf8());
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    // The device layer's JACK backend looks for this process's own server
    // (a test may start one under that name), never the user's.
    qputenv("JACK_DEFAULT_SERVER", "mirovan-app-test-" + QByteArray::number(::getpid()));
    waitForDisplay();
    ZEPApplication::useMenuBarsInTheirWindows();
    ZEPApplication application(argc, argv);
    application.useDarkAppearance(); // as the program looks
    return RUN_ALL_TESTS();
}
