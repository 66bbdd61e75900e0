#pragma once

#include "support/TestTool.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

// Asset folders made by scripts/test/arrangement_fixtures.py (Python's
// plistlib and struct): headerless sample files and keyed-archive indexes.
struct ArrangementFolder
{
    QTemporaryDir folder;

    QString path(const QString &name) const { return QDir(folder.path()).filePath(name); }

    // `frames` samples of the fixture sweep in the layout; their values.
    std::vector<float> writeSamples(const QString &name, int bits, bool floatingPoint, bool bigEndian, int frames) const
    {
        const QByteArray printed =
            TestTool::script(QStringLiteral("arrangement_fixtures.py"),
                             {QStringLiteral("raw"), path(name), QString::number(bits),
                              floatingPoint ? QStringLiteral("float") : QStringLiteral("int"),
                              bigEndian ? QStringLiteral("big") : QStringLiteral("little"), QString::number(frames)});
        std::vector<float> values;
        for (const QJsonValue value : QJsonDocument::fromJson(printed).array())
            values.push_back(float(value.toDouble()));
        return values;
    }

    void writeIndex(const QJsonArray &records) const { writeIndexText(QJsonDocument(records).toJson()); }
    // The records as JSON text (Python's reader also takes NaN).
    void writeIndexText(const QByteArray &json) const
    {
        TestTool::script(QStringLiteral("arrangement_fixtures.py"), {QStringLiteral("index"), path("assets.plist")},
                         json);
    }

    void writeFile(const QString &name, const QByteArray &bytes = "x") const
    {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    bool exists(const QString &name) const { return QFile::exists(path(name)); }
};

// What a read must leave alone.
constexpr float untouched = 7.0f;

// Samples as memory audio holds them.
inline QByteArray floatBytes(const std::vector<float> &samples)
{
    return QByteArray(reinterpret_cast<const char *>(samples.data()), qsizetype(samples.size() * sizeof(float)));
}

// A record of an audio file as the index holds it.
inline QJsonObject audioRecord(const QString &key, double rate = 1000.0, int bits = 16, bool floatingPoint = false,
                               int endian = 1)
{
    return {
        {"key", key}, {"sampleRate", rate}, {"bitDepth", bits}, {"isFloatingPoint", floatingPoint}, {"endian", endian}};
}
