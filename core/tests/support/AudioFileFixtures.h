#pragma once

#include "files/ZEPAudioFileContent.h"
#include "files/ZEPAudioFileReader.h"
#include "support/TestTool.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

/*
    Audio files made at test time by the tools we trust (Python's wave
    module, sox, ffmpeg, libsndfile's programs) in a private folder, and
    their samples as those tools decode them, to compare with ours.
*/
class AudioFileFixtures
{
public:
    // A name in the private folder; an absolute path stays as it is.
    QString path(const QString &name) const { return QDir::isAbsolutePath(name) ? name : folder_.filePath(name); }
    QUrl url(const QString &name) const { return QUrl::fromLocalFile(path(name)); }

    void write(const QString &name, const QByteArray &bytes) const
    {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    QByteArray read(const QString &name) const
    {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // A 16-bit WAVE file by Python's wave module: `frames` frames of a
    // pattern that differs per channel and frame (a channel swap, an
    // endianness or an off-by-one frame shows in every sample).
    void writePattern(const QString &name, int channels, int frames, int rate = 44100) const
    {
        TestTool::python(QStringLiteral("import wave, struct\n"
                                        "c, n, r = %1, %2, %3\n"
                                        "w = wave.open('%4', 'wb')\n"
                                        "w.setnchannels(c); w.setsampwidth(2); w.setframerate(r)\n"
                                        "w.writeframes(b''.join(struct.pack('<h', ((i * (97 + 64 * k)) + 12345 * k) "
                                        "% 65536 - 32768) for i in range(n) for k in range(c)))\n"
                                        "w.close()\n")
                             .arg(channels)
                             .arg(frames)
                             .arg(rate)
                             .arg(path(name)));
    }

    void sox(const QStringList &arguments) const { TestTool::run(QStringLiteral("/usr/bin/sox"), arguments); }
    void ffmpeg(const QStringList &arguments) const
    {
        TestTool::run(QStringLiteral("/usr/bin/ffmpeg"),
                      QStringList{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y")} + arguments);
    }

    // ffmpeg's decode of the file: interleaved 32-bit floats.
    std::vector<float> ffmpegSamples(const QString &name) const
    {
        return floats(TestTool::run(QStringLiteral("/usr/bin/ffmpeg"),
                                    {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path(name),
                                     QStringLiteral("-f"), QStringLiteral("f32le"), QStringLiteral("-")}));
    }

    // sox's decode of the file, the same way.
    std::vector<float> soxSamples(const QString &name) const
    {
        return floats(TestTool::run(QStringLiteral("/usr/bin/sox"),
                                    {path(name), QStringLiteral("-t"), QStringLiteral("f32"), QStringLiteral("-")}));
    }

    // What ffprobe finds wrong with the file: nothing for a good one.
    QByteArray ffprobeErrors(const QString &name) const
    {
        return TestTool::execute(QStringLiteral("/usr/bin/ffprobe"),
                                 {QStringLiteral("-v"), QStringLiteral("error"), path(name)})
            .standardError;
    }

    static std::vector<float> floats(const QByteArray &bytes)
    {
        std::vector<float> samples(std::size_t(bytes.size()) / 4);
        std::memcpy(samples.data(), bytes.constData(), samples.size() * 4);
        return samples;
    }

    // Every frame of a parsed content, interleaved, read in blocks of
    // `block` frames.
    static std::vector<float> contentSamples(ZEPAudioFileContent &content, quint64 block = 1000)
    {
        std::vector<float> samples;
        const quint64 channels = content.numberOfChannels();
        auto buffer = ZEPAudioBufferList::create(channels, block);
        for (quint64 frame = 0; frame < content.frames(); frame += block) {
            EXPECT_TRUE(buffer->setFrames(block));
            ZEPErrorRef error;
            if (!content.getAudio(*buffer, frame, &error)) {
                ADD_FAILURE() << (error ? error->description().toStdString() : "no error");
                return samples;
            }
            for (quint64 f = 0; f < buffer->frames(); ++f)
                for (quint64 c = 0; c < channels; ++c)
                    samples.push_back(buffer->valueAtFrame(f, c));
        }
        return samples;
    }

    // The content of the file, sniffed and parsed; null with a test
    // failure when it is not read.
    static std::shared_ptr<ZEPAudioFileContent> parsed(const QUrl &url)
    {
        ZEPErrorRef error;
        auto content = ZEPAudioFileContent::contentOfClass(ZEPAudioFileContent::fileContentClassAtURL(url, &error));
        if (!content) {
            ADD_FAILURE() << "no format for " << url.toLocalFile().toStdString();
            return nullptr;
        }
        content->setURL(url);
        if (!content->parse(&error)) {
            ADD_FAILURE() << (error ? error->description().toStdString() : "no error");
            return nullptr;
        }
        return content;
    }

private:
    QTemporaryDir folder_;
};
