#include <QApplication>

#include <gtest/gtest.h>

// Application tests run with a QApplication so windows and layers can be
// made; the test command runs them on a virtual display.
int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS(); // listing needs no display
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
