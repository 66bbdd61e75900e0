#include "devices/ZEPAudioHardware.h"
#include "foundation/dispatch/ZEPThreadRules.h"
#include "support/HangReportTracing.h"
#include "support/PrivateHome.h"

#include <QCoreApplication>

#include <unistd.h>

#include <gtest/gtest.h>

// Framework tests share one QCoreApplication (main-queue hand-offs need its
// event loop) and a private home folder.
int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    allowHangReportTracing();
    PrivateHome home;
    // The process's device layer looks for a JACK server under a name no
    // server ever runs under, never the user's (tests of JACK start their
    // own servers and make their own layers).
    qputenv("JACK_DEFAULT_SERVER", "mirovan-test-none-" + QByteArray::number(::getpid()));
    QCoreApplication application(argc, argv);
    // Every test checks the thread rules of what it calls.
    ZEPThreadRules::setChecking(true);
    const int result = RUN_ALL_TESTS();
    // The devices stop before the static objects go (see ZEPAudioHardware::shutdown).
    ZEPAudioHardware::shutdown();
    return result;
}
