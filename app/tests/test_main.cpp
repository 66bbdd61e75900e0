#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

// Application tests run with a QApplication so windows and layers can be
// made; the test command runs them on a virtual display. User defaults go
// to a private configuration folder, so no test touches the user's files.
int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS(); // listing needs no display
    // A display connection that breaks must fail a test, not kill the run.
    std::signal(SIGPIPE, SIG_IGN);
    QTemporaryDir configuration;
    qputenv("XDG_CONFIG_HOME", configuration.path().toUtf8());
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
