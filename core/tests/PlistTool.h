#pragma once

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

// Python's plistlib as an outside reference: runs scripts/test/plist_tool.py
// with `arguments` and gives its JSON output (a null document, with a test
// failure, when the script fails).
inline QJsonDocument runPlistTool(const QStringList &arguments)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 QStringList{QStringLiteral(MIROVAN_TEST_SCRIPTS "/plist_tool.py")} + arguments);
    const bool finished = python.waitForFinished(-1);
    EXPECT_TRUE(finished && python.exitStatus() == QProcess::NormalExit && python.exitCode() == 0)
        << python.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(python.readAllStandardOutput());
}
