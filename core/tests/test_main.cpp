#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Framework tests share one QCoreApplication (main-queue hand-offs need its
// event loop) and a private configuration folder, so no test touches the
// user's files.
int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CACHE_HOME", home.filePath(QStringLiteral("cache")).toUtf8());
    QCoreApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
