#include "files/writing/ZEPStreamWriterAudioProcessor.h"

#include "audio/ZEPAudioStreamDescription.h"
#include "files/formats/ZEPAudioFileReader.h"
#include "files/playback/ZEPAudioFileAudioGenerator.h"
#include "files/waveform/ZEPWaveform.h"
#include "support/AudioFileFixtures.h"
#include "support/EventLoopWait.h"
#include "support/GraphDescriptions.h"
#include "support/OfflineHeads.h"
#include "support/WarningLog.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <atomic>
#include <semaphore>

namespace recordertest {

constexpr double rate = 48000.0;
constexpr quint64 blockFrames = 512;

// A file player feeding a recorder feeding a render head driven block by
// block: the recorder takes what the graph plays.
struct RecordingGraph
{
    explicit RecordingGraph(const QUrl &file, quint64 channels = 2)
    {
        ZEPErrorRef error;
        stream = ZEPAudioStream::streamWithDescription(
            {{"processors", QVariantList{processorEntry("ZEPAudioFileAudioGenerator", "player"),
                                         processorEntry("ZEPStreamWriterAudioProcessor", "recorder"),
                                         processorEntry("OfflineRenderHead", "out",
                                                        {{"isRenderHead", true},
                                                         {"sampleRate", rate},
                                                         {"numberOfChannels", qint64(channels)},
                                                         {"maxFrames", qint64(blockFrames)}})}},
             {"connections",
              QVariantList{connectionEntry("a", "player", "recorder"), connectionEntry("b", "recorder", "out")}}},
            &error);
        EXPECT_TRUE(stream) << (error ? error->description().toStdString() : "");
        recorder = processorIn<ZEPStreamWriterAudioProcessor>(*stream, "recorder");
        head = processorIn<OfflineRenderHead>(*stream, "out");
        auto *player = processorIn<ZEPAudioFileAudioGenerator>(*stream, "player");
        player->setAudioFile(ZEPAudioFileReader::readerWithURL(file));
        head->info().setRealtime(false); // the player reads the file directly
        EXPECT_TRUE(stream->initialize(&error)) << (error ? error->description().toStdString() : "");
        EXPECT_TRUE(stream->start(&error));
    }
    ~RecordingGraph() { (void)stream->stop(); }

    // Plays `frames` frames of the file from where the graph is, as fast as
    // it computes.
    void play(quint64 frames) const
    {
        for (quint64 done = 0; done < frames; done += blockFrames)
            head->renderBlock(std::min(blockFrames, frames - done));
    }
    // The same, paced as in real time, where the disk has a buffer's time
    // to write the buffer before: after each buffer, the disk catches up.
    void playPaced(quint64 frames) const
    {
        const quint64 capacity = ZEPStreamWriterAudioProcessor::accumulateCapacity(rate);
        const quint64 start = recorder->framesWritten();
        for (quint64 done = 0; done < frames;) {
            const quint64 chunk = std::min(capacity, frames - done);
            play(chunk);
            done += chunk;
            const quint64 written = (done / capacity) * capacity;
            ASSERT_TRUE(spinMainLoopUntil([&] { return recorder->framesWritten() - start >= written; }));
        }
    }

    std::shared_ptr<ZEPAudioStream> stream;
    ZEPStreamWriterAudioProcessor *recorder = nullptr;
    OfflineRenderHead *head = nullptr;
};

// Counts the buffers written; while `held`, each write waits on the disk
// thread for a permit, as a slow disk would.
struct SlowDisk : ZEPStreamWriterAudioProcessorDelegate
{
    void streamWriterDidWrite(ZEPStreamWriterAudioProcessor &) override
    {
        writes.fetch_add(1);
        if (held.load())
            permits.acquire();
    }
    std::atomic<int> writes{0};
    std::atomic<bool> held{false};
    std::counting_semaphore<> permits{0};
};

// Interleaved samples of one channel of interleaved audio.
std::vector<float> channelOf(const std::vector<float> &samples, quint64 channel, quint64 channels)
{
    std::vector<float> values;
    for (std::size_t i = channel; i < samples.size(); i += channels)
        values.push_back(samples[i]);
    return values;
}

void configure(ZEPStreamWriterAudioProcessor &recorder, const QTemporaryDir &folder, const QString &name)
{
    recorder.setBaseDirectory(QUrl::fromLocalFile(folder.path()));
    recorder.setBaseFilename(name);
    recorder.setFormat(QStringLiteral("WAVE File"));
    recorder.setEncoding(kAudioFormatLinearPCM);
}

// The hidden files the formats write into.
QStringList hiddenFiles(const QTemporaryDir &folder)
{
    return QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).filter(QRegularExpression(QStringLiteral("^\\.")));
}

// Seven seconds of a sox-made stereo file played through a graph: the take
// holds every sample of it (more than two accumulate buffers, and a
// partial one at the stop), and each channel's overview file is the
// overview of the whole channel.
TEST(ZEPStreamWriterAudioProcessor, RecordsWhatTheGraphPlaysSampleBySample)
{
    AudioFileFixtures files;
    constexpr quint64 frames = 336000;
    files.sox({"-D", "-n", "-r", "48000", "-c", "2", "-b", "16", files.path("source.wav"), "synth", "336000s", "sine",
               "440", "sine", "1003", "gain", "-3"});
    RecordingGraph graph(files.url("source.wav"));
    QTemporaryDir folder;
    configure(*graph.recorder, folder, "take");
    graph.recorder->setWaveformClasses({QStringLiteral("ZEPMinMaxWaveform")});
    SlowDisk counter;
    graph.recorder->setDelegate(&counter);
    EXPECT_EQ(ZEPStreamWriterAudioProcessor::accumulateCapacity(rate), 144128u);
    EXPECT_EQ(ZEPStreamWriterAudioProcessor::accumulateCapacity(44100.0), 132352u);

    ZEPErrorRef error;
    ASSERT_TRUE(graph.recorder->startWriting(&error)) << (error ? error->description().toStdString() : "");
    EXPECT_TRUE(graph.recorder->isWriting());
    graph.playPaced(frames);
    ASSERT_TRUE(graph.recorder->stopWriting(&error)) << (error ? error->description().toStdString() : "");

    EXPECT_FALSE(graph.recorder->isWriting());
    EXPECT_EQ(graph.recorder->framesWritten(), frames);
    EXPECT_EQ(graph.recorder->droppedBlocks(), 0u);
    EXPECT_EQ(counter.writes.load(), 3); // two full buffers and the rest
    EXPECT_EQ(graph.recorder->resultURL(), QUrl::fromLocalFile(folder.filePath("take.wav")));
    EXPECT_TRUE(hiddenFiles(folder).isEmpty());
    const std::vector<float> source = files.soxSamples(files.path("source.wav"));
    const std::vector<float> take = files.soxSamples(folder.filePath("take.wav"));
    ASSERT_EQ(take.size(), frames * 2);
    EXPECT_EQ(take, source);

    for (quint64 channel = 0; channel < 2; ++channel) {
        const QUrl url = graph.recorder->waveformURLForClassName(QStringLiteral("ZEPMinMaxWaveform"), channel);
        EXPECT_EQ(url.fileName(), QStringLiteral("take.%1.ZEPMinMaxWaveform").arg(channel, 2, 10, QLatin1Char('0')));
        const auto expected = ZEPWaveform::waveformWithClassName(QStringLiteral("ZEPMinMaxWaveform"));
        const std::vector<float> samples = channelOf(source, channel, 2);
        expected->fillWithAnalysisOfBuffer(samples.data(), samples.size());
        EXPECT_EQ(expected->numberOfEntries(), (frames + 255) / 256);
        EXPECT_EQ(files.read(url.toLocalFile()), expected->table()) << "channel " << channel;
    }
    EXPECT_TRUE(graph.recorder->waveformURLForClassName(QStringLiteral("ZEPMinMaxWaveform"), 2).isEmpty());
    EXPECT_TRUE(graph.recorder->waveformURLForClassName(QStringLiteral("ZEPRectifiedWaveform"), 0).isEmpty());
}

// A recorder left at its default encoding (none) records the format's own
// linear PCM; a WAVE file refused that at the start.
TEST(ZEPStreamWriterAudioProcessor, WithoutAnEncodingTheFormatsOwnIsRecorded)
{
    AudioFileFixtures files;
    constexpr quint64 frames = 24000;
    files.sox({"-D", "-n", "-r", "48000", "-c", "2", "-b", "16", files.path("source.wav"), "synth", "24000s", "sine",
               "440", "gain", "-3"});
    RecordingGraph graph(files.url("source.wav"));
    QTemporaryDir folder;
    configure(*graph.recorder, folder, "take");
    graph.recorder->setEncoding(0);
    graph.recorder->setBitDepth(16);
    graph.recorder->setFloatingPoint(false);
    ZEPErrorRef error;
    ASSERT_TRUE(graph.recorder->startWriting(&error)) << (error ? error->description().toStdString() : "");
    graph.playPaced(frames);
    ASSERT_TRUE(graph.recorder->stopWriting(&error)) << (error ? error->description().toStdString() : "");
    EXPECT_EQ(files.soxSamples(folder.filePath("take.wav")), files.soxSamples(files.path("source.wav")));
}

// What a start refuses: it stays idle, and nothing is left behind.
TEST(ZEPStreamWriterAudioProcessor, StartRefusesWhatItCannotRecordInto)
{
    AudioFileFixtures files;
    files.sox({"-n", "-r", "48000", "-c", "2", files.path("source.wav"), "synth", "0.1", "sine", "440"});
    RecordingGraph graph(files.url("source.wav"));
    QTemporaryDir folder;
    struct Case
    {
        const char *why;
        QString folder;
        QString name;
        QString format;
        QString waveformClass;
        QString errorClass; // empty: refused without an error
        qint64 code;
    } cases[] = {
        {"unknown format", folder.path(), "take", "No Such Format", "", "ZEPStreamWriterAudioProcessorError", 1},
        {"missing folder", folder.filePath("missing"), "take", "WAVE File", "", "", 0},
        {"empty name", folder.path(), "", "WAVE File", "", "", 0},
        {"name leaving the folder", folder.path(), "../take", "WAVE File", "", "", 0},
        {"unknown waveform class", folder.path(), "take", "WAVE File", "ZEPAudioProcessor", "ZEPWaveformFilesError", 1},
    };
    graph.recorder->setEncoding(kAudioFormatLinearPCM);
    for (const Case &c : cases) {
        graph.recorder->setBaseDirectory(QUrl::fromLocalFile(c.folder));
        graph.recorder->setBaseFilename(c.name);
        graph.recorder->setFormat(c.format);
        graph.recorder->setWaveformClasses(c.waveformClass.isEmpty() ? QStringList() : QStringList{c.waveformClass});
        ZEPErrorRef error;
        EXPECT_FALSE(graph.recorder->startWriting(&error)) << c.why;
        EXPECT_FALSE(graph.recorder->isWriting()) << c.why;
        EXPECT_EQ(error ? error->className() : QString(), c.errorClass) << c.why;
        EXPECT_EQ(error ? error->code() : 0, c.code) << c.why;
        EXPECT_TRUE(hiddenFiles(folder).isEmpty()) << c.why;
        EXPECT_TRUE(graph.recorder->stopWriting()) << c.why;
    }
}

// A second take under the same name: its overview files start afresh, and
// the stop cannot replace the first take, so it fails with the move's
// error and keeps the finished take in its hidden file.
TEST(ZEPStreamWriterAudioProcessor, ASecondTakeNeverReplacesTheFirst)
{
    AudioFileFixtures files;
    files.sox({"-n", "-r", "48000", "-c", "2", files.path("source.wav"), "synth", "2", "sine", "440"});
    RecordingGraph graph(files.url("source.wav"));
    QTemporaryDir folder;
    configure(*graph.recorder, folder, "take");
    graph.recorder->setWaveformClasses({QStringLiteral("ZEPMinMaxWaveform")});
    const QString overview = folder.filePath("take.00.ZEPMinMaxWaveform");

    ASSERT_TRUE(graph.recorder->startWriting());
    graph.play(48000);
    ASSERT_TRUE(graph.recorder->stopWriting());
    const QByteArray firstTake = files.read(folder.filePath("take.wav"));
    const qint64 firstOverview = QFileInfo(overview).size();
    EXPECT_GT(firstOverview, 0);

    ASSERT_TRUE(graph.recorder->startWriting());
    graph.play(24000);
    ZEPErrorRef error;
    EXPECT_FALSE(graph.recorder->stopWriting(&error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), ZEPFileError::WriteFileExistsError);
    EXPECT_FALSE(graph.recorder->isWriting());
    EXPECT_TRUE(graph.recorder->resultURL().isEmpty());
    EXPECT_EQ(files.read(folder.filePath("take.wav")), firstTake);
    EXPECT_EQ(QFileInfo(overview).size(), firstOverview / 2);
    const QStringList kept = hiddenFiles(folder);
    ASSERT_EQ(kept.size(), 1);
    auto content = ZEPAudioFileReader::readerWithURL(QUrl::fromLocalFile(folder.filePath(kept.first())));
    ASSERT_TRUE(content);
    EXPECT_EQ(content->frames(), 24000u);
}

// A disk that falls behind: blocks that find no free buffer are dropped
// and counted, the render never waits or loops, and what was taken is
// written whole and in order.
TEST(ZEPStreamWriterAudioProcessor, ADiskThatFallsBehindCostsCountedBlocksNeverTheTake)
{
    QTemporaryDir folder;
    ZEPAudioConnection input;
    input.setSampleRate(rate);
    input.setNumberOfChannels(1);
    input.setMaxFrames(4096);
    auto recorder = ZEPAudioProcessor::make<ZEPStreamWriterAudioProcessor>();
    recorder->inputBus()->setConnection(&input);
    configure(*recorder, folder, "take");
    SlowDisk disk;
    recorder->setDelegate(&disk);
    ASSERT_TRUE(recorder->startWriting());

    const quint64 capacity = ZEPStreamWriterAudioProcessor::accumulateCapacity(rate);
    auto block = ZEPAudioBufferList::create(1, 4096);
    quint64 played = 0;
    const auto playUpTo = [&](quint64 end) {
        while (played < end) {
            ASSERT_TRUE(block->setFrames(std::min<quint64>(4096, end - played)));
            for (quint64 f = 0; f < block->frames(); ++f)
                block->setValue(float((played + f) % 65536) / 65536.0f, f);
            recorder->accumulateBuffer(*block);
            played += block->frames();
        }
    };
    disk.held = true;
    playUpTo(capacity); // the first buffer fills and is written...
    ASSERT_TRUE(spinMainLoopUntil([&] { return disk.writes.load() == 1; })); // ...then the disk stalls
    playUpTo(4 * capacity); // the second buffer and the first again fill; the rest finds none free
    EXPECT_GE(recorder->droppedBlocks(), capacity / 4096);
    disk.held = false;
    disk.permits.release(4);
    ASSERT_TRUE(recorder->stopWriting());

    EXPECT_EQ(recorder->framesWritten(), 3 * capacity);
    auto take = ZEPAudioFileReader::readerWithURL(recorder->resultURL());
    ASSERT_TRUE(take);
    ASSERT_EQ(take->frames(), 3 * capacity);
    auto read = ZEPAudioBufferList::create(1, 3 * capacity);
    ASSERT_TRUE(take->getAudio(*read, 0));
    quint64 wrong = 0;
    for (quint64 f = 0; f < 3 * capacity; ++f)
        wrong += read->valueAtFrame(f) != float(f % 65536) / 65536.0f;
    EXPECT_EQ(wrong, 0u);
}

// A write that fails on the disk thread ends the recording: the render
// records no more, and the stop deletes the unfinished file and returns
// the failure.
TEST(ZEPStreamWriterAudioProcessor, AFailedWriteEndsTheRecordingAndTheStopSaysSo)
{
    QTemporaryDir folder;
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), folder.filePath("take.00.ZEPMinMaxWaveform")));
    ZEPAudioConnection input;
    input.setSampleRate(8000);
    input.setNumberOfChannels(1);
    input.setMaxFrames(4096);
    auto recorder = ZEPAudioProcessor::make<ZEPStreamWriterAudioProcessor>();
    recorder->inputBus()->setConnection(&input);
    configure(*recorder, folder, "take");
    recorder->setWaveformClasses({QStringLiteral("ZEPMinMaxWaveform")});
    ASSERT_TRUE(recorder->startWriting());
    WarningLog log;
    auto block = ZEPAudioBufferList::create(1, 4096);
    for (quint64 played = 0; played < 2 * ZEPStreamWriterAudioProcessor::accumulateCapacity(8000); played += 4096)
        recorder->accumulateBuffer(*block);
    ASSERT_TRUE(spinMainLoopUntil([&] { return !recorder->isWriting(); }));
    EXPECT_TRUE(log.contains(QStringLiteral("ZEPStreamWriterAudioProcessor stopped writing due to error: ")));

    ZEPErrorRef error;
    EXPECT_FALSE(recorder->stopWriting(&error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->className(), QStringLiteral("ZEPFileError"));
    EXPECT_EQ(error->code(), ENOSPC);
    EXPECT_TRUE(recorder->resultURL().isEmpty());
    EXPECT_TRUE(hiddenFiles(folder).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(folder.filePath("take.wav")));
    EXPECT_TRUE(recorder->stopWriting());
}

// A recorder made from its stored settings records as the original would.
TEST(ZEPStreamWriterAudioProcessor, SettingsCarryTheRecording)
{
    QTemporaryDir folder;
    auto recorder = ZEPAudioProcessor::make<ZEPStreamWriterAudioProcessor>();
    configure(*recorder, folder, "take");
    recorder->setBitDepth(24);
    recorder->setFloatingPoint(false);
    recorder->setAudioDataByteOrder(0);
    recorder->setBitrate(128000);
    recorder->setQuality(0.5f);
    recorder->setWaveformClasses({QStringLiteral("ZEPMinMaxWaveform"), QStringLiteral("ZEPRectifiedWaveform")});
    auto twin = std::dynamic_pointer_cast<ZEPStreamWriterAudioProcessor>(recorder->copy());
    ASSERT_TRUE(twin);
    EXPECT_EQ(twin->baseDirectory(), recorder->baseDirectory());
    EXPECT_EQ(twin->baseFilename(), QStringLiteral("take"));
    EXPECT_EQ(twin->format(), QStringLiteral("WAVE File"));
    EXPECT_EQ(twin->encoding(), kAudioFormatLinearPCM);
    EXPECT_EQ(twin->bitDepth(), 24u);
    EXPECT_FALSE(twin->isFloatingPoint());
    EXPECT_EQ(twin->audioDataByteOrder(), 0);
    EXPECT_EQ(twin->bitrate(), 128000u);
    EXPECT_EQ(twin->quality(), 0.5f);
    EXPECT_EQ(twin->waveformClasses(), recorder->waveformClasses());
}

} // namespace recordertest
