#include "support/TestToolSpawn.h"
#include "ui/application/ZEPApplication.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct StartEnvironment
{
    const char *what;
    // `env` arguments that make the environment the program starts with.
    QStringList environment;
    QByteArray reported;
};

} // namespace

// The application object chooses the software rasteriser's threads before
// Qt starts when the user's environment names no count, and never replaces
// a count the user gave (an empty one included). Each start is a program
// of its own: the environment is the process's.
TEST(ZEPApplicationEnvironment, ChoosesSoftwareRasteriserThreadsOnlyWhereTheUserDidNot)
{
    const QByteArray chosen = QByteArray("LP_NUM_THREADS=") + ZEPApplication::softwareRasteriserThreads + '\n';
    const std::vector<StartEnvironment> starts = {
        {"not set", {QStringLiteral("-u"), QStringLiteral("LP_NUM_THREADS")}, chosen},
        {"a count the user set", {QStringLiteral("LP_NUM_THREADS=3")}, "LP_NUM_THREADS=3\n"},
        {"set empty by the user", {QStringLiteral("LP_NUM_THREADS=")}, "LP_NUM_THREADS=\n"},
    };
    for (const StartEnvironment &start : starts) {
        const QStringList arguments = start.environment
                                      + QStringList{QStringLiteral("QT_QPA_PLATFORM=offscreen"),
                                                    QStringLiteral(ZEPCORE_REPORT_PROGRAM_ENVIRONMENT)};
        const TestTool::SpawnResult result = TestTool::spawnAndWait(QStringLiteral("env"), arguments, {});
        ASSERT_TRUE(result.started && result.exitedNormally) << start.what;
        EXPECT_EQ(result.exitCode, 0) << start.what << ": " << result.standardError.toStdString();
        EXPECT_EQ(result.standardOutput.toStdString(), start.reported.toStdString()) << start.what;
    }
}
