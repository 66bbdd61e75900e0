#include "shared/ZEPApplication.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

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
    ZEPApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
