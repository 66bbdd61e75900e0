#pragma once

#include "files/formats/ZEPAudioFileReader.h"
#include "files/playback/ZEPAudioFileAudioGenerator.h"
#include "support/PrefetchingGeneratorFixture.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <QtEndian>

#include <gtest/gtest.h>

#include <memory>

/*
    A file playback generator on an output of `channels` channels at
    44.1 kHz, and 16-bit WAVE files whose every frame can be told by its
    sample: frame f of channel c holds (f mod 30011) - 15000 + 7 c, as a
    fraction of 32768 (`expectedSample`).
*/
struct PlaybackFixture : PrefetchingGeneratorFixture<ZEPAudioFileAudioGenerator, 512>
{
    static constexpr double rate = 44100.0;

    static float expectedSample(quint64 frame, quint64 channel = 0)
    {
        return float(qint64(frame % 30011) - 15000 + 7 * qint64(channel)) / 32768.0f;
    }

    explicit PlaybackFixture(quint64 channels = 1) : PrefetchingGeneratorFixture(rate, channels) {}
    // The files in `folder` are read until the generator stops.
    ~PlaybackFixture() { stopGenerator(); }
    PlaybackFixture(const PlaybackFixture &) = delete;
    PlaybackFixture &operator=(const PlaybackFixture &) = delete;

    QUrl writeFile(const QString &name, quint64 frames, quint64 channels = 1) const
    {
        QByteArray data;
        data.reserve(qsizetype(frames * channels * 2));
        for (quint64 f = 0; f < frames; ++f)
            for (quint64 c = 0; c < channels; ++c) {
                const qint16 sample = qint16(qint64(f % 30011) - 15000 + 7 * qint64(c));
                data.append(char(sample & 0xFF)).append(char((sample >> 8) & 0xFF));
            }
        QByteArray bytes("RIFF");
        const auto u32 = [&bytes](quint32 v) {
            const quint32 le = qToLittleEndian(v);
            bytes.append(reinterpret_cast<const char *>(&le), 4);
        };
        const auto u16 = [&bytes](quint16 v) {
            const quint16 le = qToLittleEndian(v);
            bytes.append(reinterpret_cast<const char *>(&le), 2);
        };
        u32(quint32(36 + data.size()));
        bytes.append("WAVEfmt ");
        u32(16);
        u16(1);
        u16(quint16(channels));
        u32(quint32(rate));
        u32(quint32(rate) * quint32(channels) * 2);
        u16(quint16(channels * 2));
        u16(16);
        bytes.append("data");
        u32(quint32(data.size()));
        bytes.append(data);
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        EXPECT_EQ(file.write(bytes), bytes.size());
        return QUrl::fromLocalFile(file.fileName());
    }

    // The generator given the file and initialised.
    void play(const QUrl &url)
    {
        std::shared_ptr<ZEPAudioFileReader> reader = ZEPAudioFileReader::readerWithURL(url);
        ASSERT_TRUE(reader);
        generator->setAudioFile(reader);
        ZEPErrorRef error;
        ASSERT_TRUE(generator->initializeForRender(&error)) << error->description().toStdString();
    }

    QTemporaryDir folder;
};
