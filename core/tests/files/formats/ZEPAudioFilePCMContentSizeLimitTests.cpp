#include "audio/ZEPAudioBufferList.h"
#include "files/formats/ZEPAudioFileAIFFContent.h"
#include "files/formats/ZEPAudioFileWAVEContent.h"
#include "support/AudioFileFixtures.h"

#include <QFile>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

constexpr quint64 fourGiB = quint64(1) << 32;

// A writer whose frame count and file position a test may move: the
// limits of 32-bit sizes are reached without writing 4 GiB (frames are
// only counted, and the file grows sparse).
template <class Content>
class SizeLimitContent : public Content
{
public:
    using Content::fileWriter;
    using Content::setFrames;
};

template <class Content>
std::shared_ptr<SizeLimitContent<Content>> begunStereo16(const AudioFileFixtures &files)
{
    auto content = std::make_shared<SizeLimitContent<Content>>();
    content->setWritingDirectory(files.url(QString()));
    content->setNumberOfChannels(2);
    content->setSampleRate(48000);
    content->setBitDepth(16);
    ZEPErrorRef error;
    EXPECT_TRUE(content->beginWrite(&error)) << (error ? error->description().toStdString() : "");
    return content;
}

// The container's size field (bytes 4 to 7) of the file.
quint32 containerSize(const QString &path, bool bigEndian)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(4))
        return 0;
    const QByteArray field = file.read(4);
    if (field.size() != 4)
        return 0;
    return bigEndian ? qFromBigEndian<quint32>(field.constData()) : qFromLittleEndian<quint32>(field.constData());
}

// Sample data stops one frame short of `dataLimit` bytes (code 4 for the
// frame that reaches it), and a file stops one byte short of 2^32 + 8
// (code 4 when it is finished): 32-bit sizes then still hold every count.
template <class Content>
void expectThe32BitLimits(const AudioFileFixtures &files, quint64 dataLimit, bool bigEndian)
{
    const auto frame = ZEPAudioBufferList::create(2, 1);
    ASSERT_TRUE(frame);
    auto writing = begunStereo16<Content>(files);
    writing->setFrames(dataLimit / 4 - 2);
    ZEPErrorRef error;
    EXPECT_TRUE(writing->writeAudio(*frame, &error));
    EXPECT_FALSE(writing->writeAudio(*frame, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), 4);
    QFile::remove(writing->URL().toLocalFile());

    for (const quint64 end : {fourGiB + 7, fourGiB + 8}) {
        SCOPED_TRACE(end);
        auto finishing = begunStereo16<Content>(files);
        finishing->setFrames(1);
        ASSERT_TRUE(finishing->fileWriter()->setPosition(end - 1));
        ASSERT_TRUE(finishing->fileWriter()->writeBuffer("", 1));
        error.reset();
        const bool finished = finishing->endWrite(&error);
        const QString path = finishing->URL().toLocalFile();
        if (end < fourGiB + 8) {
            EXPECT_TRUE(finished) << (error ? error->description().toStdString() : "");
            EXPECT_EQ(containerSize(path, bigEndian), quint32(end - 8));
        } else {
            EXPECT_FALSE(finished);
            ASSERT_TRUE(error);
            EXPECT_EQ(error->code(), 4);
        }
        QFile::remove(path);
    }
}

} // namespace

TEST(ZEPAudioFilePCMContentSizeLimit, WAVEAndAIFFStopWhereTheir32BitSizesEnd)
{
    AudioFileFixtures files;
    {
        SCOPED_TRACE("WAVE");
        expectThe32BitLimits<ZEPAudioFileWAVEContent>(files, fourGiB, false);
    }
    {
        SCOPED_TRACE("AIFF, whose sound data chunk counts 8 bytes more");
        expectThe32BitLimits<ZEPAudioFileAIFFContent>(files, fourGiB - 8, true);
    }
}
