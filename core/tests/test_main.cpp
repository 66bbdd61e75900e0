#include "devices/ZEPAudioHardware.h"
#include "foundation/dispatch/ZEPThreadRules.h"
#include "support/HangReportTracing.h"
#include "support/PrivateHome.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

// Framework tests share one QCoreApplication (main-queue hand-offs need its
// event loop) and a private home folder.
int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    allowHangReportTracing();
    PrivateHome home;
    QCoreApplication application(argc, argv);
    // Every test checks the thread rules of what it calls.
    ZEPThreadRules::setChecking(true);
    const int result = RUN_ALL_TESTS();
    // The devices stop before the static objects go (see ZEPAudioHardware::shutdown).
    ZEPAudioHardware::shutdown();
    return result;
}
