#pragma once

#include "files/bytes/ZEPFileReader.h"
#include "files/formats/ZEPAudioFileContent.h"
#include "files/formats/ZEPAudioFileReader.h"
#include "foundation/system/ZEPURLExtension.h"
#include "support/TestTool.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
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

    // Writes `frames` frames of a sine per channel through a format's write
    // protocol (48 kHz, 16-bit unless `setUp` says otherwise) and moves the
    // file to `name`; the content as it was written.
    template <class Content>
    std::shared_ptr<Content> writeContent(const QString &name, const std::function<void(Content &)> &setUp,
                                          quint64 frames = 3000, quint64 channels = 2) const
    {
        auto content = std::make_shared<Content>();
        content->setNumberOfChannels(channels);
        content->setSampleRate(48000);
        content->setBitDepth(16);
        content->setWritingDirectory(QUrl::fromLocalFile(path(QString())));
        setUp(*content);
        ZEPErrorRef error;
        EXPECT_TRUE(content->beginWrite(&error)) << (error ? error->description().toStdString() : "");
        EXPECT_TRUE(content->URL().fileName().startsWith(QLatin1Char('.')));
        auto block = ZEPAudioBufferList::create(channels, 1024);
        for (quint64 done = 0; done < frames;) {
            const quint64 count = std::min<quint64>(1024, frames - done);
            EXPECT_TRUE(block->setFrames(count));
            for (quint64 f = 0; f < count; ++f)
                for (quint64 c = 0; c < channels; ++c)
                    block->setValue(float(0.9 * std::sin(double(done + f) * (0.01 + 0.003 * double(c)))), f, c);
            EXPECT_TRUE(content->writeAudio(*block, &error)) << (error ? error->description().toStdString() : "");
            done += count;
        }
        EXPECT_TRUE(content->endWrite(&error)) << (error ? error->description().toStdString() : "");
        EXPECT_EQ(QFileInfo(content->URL().toLocalFile()).fileName().size(), 37); // "." + UUID
        EXPECT_TRUE(ZEPURLExtension::moveTo(content->URL(), url(name), &error));
        return content;
    }

    // A file we wrote, read by ffmpeg, sox (unless `withSox` is false: its
    // reader of the format is unreliable) and libsndfile: our samples are
    // ffmpeg's, within sox's 32-bit integers of sox's, and every tool
    // finds `frames` frames and no fault.
    void expectToolsReadAsWeDo(const QString &name, quint64 frames, bool withSox = true) const
    {
        auto content = parsed(url(name));
        ASSERT_TRUE(content);
        EXPECT_EQ(content->frames(), frames);
        const std::vector<float> ours = contentSamples(*content);
        EXPECT_EQ(ours, ffmpegSamples(name));
        // sox passes every sample through its 32-bit integers: the last
        // bit of a float may differ.
        const std::vector<float> sox = withSox ? soxSamples(name) : ours;
        ASSERT_EQ(sox.size(), ours.size());
        for (std::size_t i = 0; i < ours.size(); ++i)
            ASSERT_NEAR(sox[i], ours[i], 1e-7) << "sample " << i;
        EXPECT_EQ(ffprobeErrors(name), QByteArray());
        const QString info = QString::fromUtf8(TestTool::run(QStringLiteral("/usr/bin/sndfile-info"), {path(name)}));
        EXPECT_TRUE(info.contains(QStringLiteral("Frames      : %1").arg(frames))) << info.toStdString();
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

    static std::vector<float> floats(const QByteArray &bytes) { return TestTool::floats(bytes); }

    // ffmpeg's decode of the file as integers of the sample format
    // ("s16le" or "s32le"), interleaved.
    std::vector<qint32> ffmpegIntegers(const QString &name, const char *sampleFormat) const
    {
        const QByteArray bytes =
            TestTool::run(QStringLiteral("/usr/bin/ffmpeg"),
                          {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path(name),
                           QStringLiteral("-f"), QLatin1String(sampleFormat), QStringLiteral("-")});
        const bool wide = std::strcmp(sampleFormat, "s32le") == 0;
        std::vector<qint32> values;
        for (qsizetype at = 0; at + (wide ? 4 : 2) <= bytes.size(); at += wide ? 4 : 2) {
            if (wide) {
                qint32 value;
                std::memcpy(&value, bytes.constData() + at, 4);
                values.push_back(value);
            } else {
                qint16 value;
                std::memcpy(&value, bytes.constData() + at, 2);
                values.push_back(value);
            }
        }
        return values;
    }

    // Reads of the file through the read facade from many frames (forward,
    // backward, across both ends, exactly at the end) equal the slices of
    // one sequential read (within `tolerance`: a lossy decoder that starts
    // afresh after a seek may differ in the last bits).
    void expectRandomReadsMatchSequentialRead(const QString &name, unsigned seed, int reads = 60,
                                              float tolerance = 0.0f) const
    {
        ZEPErrorRef error;
        auto reader = ZEPAudioFileReader::readerWithURL(url(name), &error);
        ASSERT_TRUE(reader) << (error ? error->description().toStdString() : "");
        const std::vector<float> whole = contentSamples(*reader->fileContent());
        const qint64 frames = qint64(reader->frames());
        const quint64 channels = reader->numberOfChannels();
        unsigned state = seed;
        const auto next = [&state] {
            state = state * 1103515245u + 12345u;
            return quint64(state >> 8);
        };
        for (int read = 0; read < reads; ++read) {
            const quint64 count = 1 + next() % 3000;
            qint64 first = qint64(next() % quint64(frames + 4000)) - 2000;
            if (read % 10 == 9)
                first = frames;
            auto block = ZEPAudioBufferList::create(channels, count);
            ASSERT_TRUE(reader->getAudio(*block, first, &error));
            for (quint64 f = 0; f < count; ++f)
                for (quint64 c = 0; c < channels; ++c) {
                    const qint64 frame = first + qint64(f);
                    const float expected =
                        frame < 0 || frame >= frames ? 0.0f : whole[std::size_t(frame) * channels + c];
                    ASSERT_NEAR(block->valueAtFrame(f, c), expected, tolerance) << "read " << first << "+" << f;
                }
        }
    }

    // Sample `index` of the interleaved stereo sines `writeContent` writes.
    static double writtenStereoSample(std::size_t index)
    {
        const std::size_t frame = index / 2;
        const std::size_t channel = index % 2;
        return 0.9 * std::sin(double(frame) * (0.01 + 0.003 * double(channel)));
    }

    // The signal-to-noise ratio in dB of interleaved stereo samples read
    // back from a file `writeContent` wrote (its sines are the signal).
    static double ratioToWrittenSines(const std::vector<float> &samples)
    {
        double signal = 0.0;
        double noise = 0.0;
        for (std::size_t i = 0; i < samples.size(); ++i) {
            const double input = writtenStereoSample(i);
            signal += input * input;
            noise += (double(samples[i]) - input) * (double(samples[i]) - input);
        }
        return 10.0 * std::log10(signal / noise);
    }

    // Runs a Python snippet with Debian's python3 (which has mutagen);
    // "%1" in it stands for the private folder.
    QByteArray pythonInFolder(const QString &code) const { return TestTool::python(code.arg(path(QString()))); }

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

    // A content of the class parsed from bytes in memory; null (with the
    // error) when they do not parse.
    template <class Content>
    static std::shared_ptr<Content> parsedBytes(const QByteArray &bytes, ZEPErrorRef *error = nullptr)
    {
        auto content = std::make_shared<Content>();
        if (!content->parseFromReader(ZEPFileReader::readerWithData(bytes), error))
            return nullptr;
        return content;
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
