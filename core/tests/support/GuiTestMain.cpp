#include "devices/ZEPAudioHardware.h"
#include "foundation/dispatch/ZEPThreadRules.h"
#include "support/EventLoopWait.h"
#include "support/HangReportTracing.h"
#include "support/PrivateHome.h"
#include "support/PrivateJACKServerName.h"
#include "ui/application/ZEPApplication.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <optional>
#include <string>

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

// Whether this run may start a JACK server of its own: the tests that do
// are named for JACK, and a filter with a wildcard may take one in.
bool mayStartAJACKServer()
{
    const std::string filter = GTEST_FLAG_GET(filter);
    return filter.find_first_of("*?") != std::string::npos || filter.find("JACK") != std::string::npos;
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
    allowHangReportTracing();
    PrivateHome home;
    // The device layer's JACK backend looks for this process's own server,
    // never the user's. A run that may start one holds a name of the test
    // servers' pool throughout (a test starts the server under it); the
    // others watch a name under which no server ever runs.
    std::optional<PrivateJACKServerName> jackServerName;
    if (mayStartAJACKServer())
        jackServerName.emplace();
    qputenv("JACK_DEFAULT_SERVER", jackServerName && !jackServerName->name().isEmpty()
                                       ? jackServerName->name()
                                       : "mirovan-test-none-" + QByteArray::number(::getpid()));
    waitForDisplay();
    ZEPApplication::useMenuBarsInTheirWindows();
    ZEPApplication application(argc, argv);
    // Every test checks the thread rules of what it calls.
    ZEPThreadRules::setChecking(true);
    application.useDarkAppearance();
    const int result = RUN_ALL_TESTS();
    // The devices stop before the static objects go (see ZEPAudioHardware::shutdown).
    ZEPAudioHardware::shutdown();
    return result;
}
