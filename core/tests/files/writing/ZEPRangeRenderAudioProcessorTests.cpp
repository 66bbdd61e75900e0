/*
 * Renders ranges through small processor graphs and checks the files that the two range writers
 * leave behind. RenderGraph links a source, a RenderProbe and a writer that is the render head; a
 * test sets up the writer, initialises the stream and calls start(), which pulls blocks through
 * the probe until the range is done. Settings must be made before initialising, since that is when
 * range, name, format and properties are checked and the hidden files appear. Results are read
 * back with the project's own reader and with sox, flac, ogginfo and ffprobe. The last tests also
 * set format properties directly on content objects, without a render.
 */
#include "files/writing/ZEPAudioFileWriterAudioProcessor.h"
#include "files/writing/ZEPAudioWriterAudioProcessor.h"

#include "audio/ZEPAudioStreamDescription.h"
#include "files/compressed/ZEPAudioFileFLACContent.h"
#include "files/compressed/ZEPAudioFileM4AContent.h"
#include "files/compressed/ZEPAudioFileMP3Content.h"
#include "files/compressed/ZEPAudioFileVorbisContent.h"
#include "files/formats/ZEPAudioFileCAFContent.h"
#include "files/formats/ZEPAudioFileDDPContent.h"
#include "files/formats/ZEPAudioFileReader.h"
#include "files/playback/ZEPAudioFileAudioGenerator.h"
#include "files/waveform/ZEPWaveform.h"
#include "foundation/dispatch/ZEPOperation.h"
#include "graph/ZEPAudioBus.h"
#include "support/AudioFileFixtures.h"
#include "support/GraphDescriptions.h"
#include "support/OfflineHeads.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

// Passes audio on and notes each block it sees: its length, its sample
// time and the writer's progress when it was asked for; cancels the
// operation at the block numbered `cancelAtBlock` (from 1).
class RenderProbe : public ZEPAudioProcessor
{
    ZEP_PROCESSOR_CLASS(RenderProbe)

public:
    // Makes the input connection conform to the output one, so the probe has no format of its own
    // and what the writer asks for reaches the source unchanged.
    bool initializeForRender(ZEPErrorRef *) override
    {
        if (ZEPAudioConnection *input = inputConnection())
            input->conformToConnection(outputConnection());
        return true;
    }
    // Pulls the block from the source first and notes it afterwards. The writer is still waiting
    // for this block at that moment, so its progress covers only the blocks before it. The note is
    // made before the cancel test, which is why the size of the list is the number of the current
    // block, counted from 1.
    void render(ZEPAudioBufferList &buffer, ZEPAudioOutputBus &, ZEPAudioStreamRenderInfo &info) override
    {
        if (ZEPAudioInputBus *bus = inputBus())
            bus->render(buffer, info);
        blocks.push_back({buffer.frames(), info.sampleTime(), writer ? writer->progress() : 0.0f});
        if (operation && qint64(blocks.size()) == cancelAtBlock)
            operation->cancel();
    }

    // One entry for each call of render(), in the order of the calls, so a test can add up the
    // frames and follow the sample times.
    struct Block
    {
        quint64 frames;
        qint64 sampleTime;
        float progressBefore;
    };
    std::vector<Block> blocks;
    // Not owned, like the operation below. While null, progress is noted as 0; a null operation
    // means that nothing is cancelled.
    ZEPRangeRenderAudioProcessor *writer = nullptr;
    ZEPOperation *operation = nullptr;
    // Zero never matches, because the list already holds at least one block when it is compared.
    qint64 cancelAtBlock = 0;
};
// Registration makes the class known by its name, which is how the stream description in
// RenderGraph asks for it.
ZEP_REGISTER_PROCESSOR(RenderProbe)

namespace rangerendertest {

// The frame counts expected below follow from this rate: 0.25 s is 12000 frames and 0.5 s is
// 24000.
constexpr double rate = 48000.0;

// A source feeding a probe feeding a writer of class W (the render head).
template <class W>
struct RenderGraph
{
    // The class name for the description is chosen from W, so the processor that gets built and
    // the type later looked up with processorIn<W>() agree. Any W other than the raw writer
    // selects the format writer.
    static constexpr const char *writerClass = std::is_same_v<W, ZEPAudioWriterAudioProcessor>
                                                   ? "ZEPAudioWriterAudioProcessor"
                                                   : "ZEPAudioFileWriterAudioProcessor";

    // Builds the stream and gives the writer what the tests share: folder, base name, rate and two
    // channels. The stream is left uninitialised, so a test can still change or add settings. The
    // default source writes each sample's own time as its value, which makes a misplaced or
    // missing block visible in the file.
    explicit RenderGraph(const char *sourceClass = "RampGenerator")
    {
        ZEPErrorRef error;
        stream = ZEPAudioStream::streamWithDescription(
            {{"processors", QVariantList{processorEntry(sourceClass, "source"), processorEntry("RenderProbe", "probe"),
                                         processorEntry(writerClass, "writer", {{"isRenderHead", true}})}},
             {"connections",
              QVariantList{connectionEntry("a", "source", "probe"), connectionEntry("b", "probe", "writer")}}},
            &error);
        EXPECT_TRUE(stream) << (error ? error->description().toStdString() : "");
        writer = processorIn<W>(*stream, "writer");
        probe = processorIn<RenderProbe>(*stream, "probe");
        probe->writer = writer;
        writer->setBaseDirectory(QUrl::fromLocalFile(folder.path()));
        writer->setBaseFilename(QStringLiteral("take"));
        writer->setSampleRate(rate);
        writer->setNumberOfChannels(2);
        // Only the format writer has an encoding. The constexpr branch is discarded for the raw
        // writer, which would otherwise not compile.
        if constexpr (std::is_same_v<W, ZEPAudioFileWriterAudioProcessor>)
            writer->setEncoding(kAudioFormatLinearPCM);
    }

    std::shared_ptr<ZEPAudioStream> stream;
    // Both pointers refer to processors inside the stream and are valid only as long as it lives.
    W *writer = nullptr;
    RenderProbe *probe = nullptr;
    // The folder and its files are removed when the graph is destroyed, so results have to be read
    // before the graph goes out of scope.
    QTemporaryDir folder;
};

// Reads the file as bare floats in the machine's byte order, without any header. A file that
// cannot be opened gives an empty list, and bytes left over after the last whole float are
// dropped.
std::vector<float> floatsOfFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    std::vector<float> values(std::size_t(bytes.size()) / sizeof(float));
    std::memcpy(values.data(), bytes.constData(), values.size() * sizeof(float));
    return values;
}

// Hidden files are listed too, because a render in progress is kept under a name starting with a
// dot. Without that flag a leftover of a failed render would go unnoticed.
QStringList filesIn(const QTemporaryDir &folder)
{
    return QDir(folder.path()).entryList(QDir::Files | QDir::Hidden);
}

// The blocks, sample times, progress and files of ranges rendered into
// one raw file per channel (and overview files), from a ramp whose every
// sample is its sample time (plus 1000 per channel).
TEST(ZEPAudioWriterAudioProcessor, RendersTheRangeInBlocksIntoChannelFiles)
{
    // A block size of 0 selects blocks of one second: 2.5 s make 48000, 48000 and 24000 frames,
    // with progress 48000 / 120000 = 0.4 after the first. With an overview, 1000 frames are raised
    // to 1024, four whole entries of 256, and 10000 frames make nine such blocks and one of 784.
    struct Case
    {
        const char *why;
        _NSDoubleRange range;
        quint64 renderFrames;
        QStringList waveformClasses;
        std::vector<quint64> blocks;
        std::vector<float> progress; // before each block, then at the end
    } cases[] = {
        {"one-second blocks", {0.0, 2.5}, 0, {}, {48000, 48000, 24000}, {0.0f, 0.4f, 0.8f, 1.0f}},
        {"whole overview entries",
         {10.0, 10000 / rate},
         1000,
         {QStringLiteral("ZEPMinMaxWaveform")},
         {1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024, 784},
         {}},
    };
    for (const Case &c : cases) {
        RenderGraph<ZEPAudioWriterAudioProcessor> graph;
        graph.writer->setRange(c.range);
        graph.writer->setRenderFrames(c.renderFrames);
        graph.writer->setWaveformClasses(c.waveformClasses);
        ZEPErrorRef error;
        ASSERT_TRUE(graph.stream->initialize(&error)) << c.why << (error ? error->description().toStdString() : "");
        // The whole range is rendered before start() returns, so the probe's list is complete when
        // it is compared below.
        ASSERT_TRUE(graph.writer->start(&error)) << c.why;

        // The first sample time is the range's location in frames: 10 s give 480000. The block
        // times are then expected to follow each other without gap or overlap.
        const qint64 start = std::llround(c.range.location * rate);
        ASSERT_EQ(graph.probe->blocks.size(), c.blocks.size()) << c.why;
        qint64 time = start;
        quint64 frames = 0;
        for (std::size_t i = 0; i < c.blocks.size(); ++i) {
            EXPECT_EQ(graph.probe->blocks[i].frames, c.blocks[i]) << c.why << " block " << i;
            EXPECT_EQ(graph.probe->blocks[i].sampleTime, time) << c.why << " block " << i;
            // An empty list leaves progress unchecked for that case. Otherwise it is compared
            // block by block, and the final value of 1 is checked after the loop.
            if (!c.progress.empty()) {
                EXPECT_FLOAT_EQ(graph.probe->blocks[i].progressBefore, c.progress[i]) << c.why << " block " << i;
            }
            time += qint64(c.blocks[i]);
            frames += c.blocks[i];
        }
        EXPECT_FLOAT_EQ(graph.writer->progress(), 1.0f) << c.why;
        // Each of the two channels has one raw file and one more per overview class: 2 URLs
        // without overviews, 4 with one class.
        EXPECT_EQ(graph.writer->resultURLs().size(), 2 * (1 + c.waveformClasses.size())) << c.why;
        for (quint64 channel = 0; channel < 2; ++channel) {
            const QString key = ZEPAudioWriterAudioProcessor::keyForChannel(channel);
            const QUrl url = graph.writer->resultURLs().value(key);
            EXPECT_EQ(url.fileName(), QStringLiteral("take.") + key) << c.why;
            const std::vector<float> samples = floatsOfFile(url.toLocalFile());
            ASSERT_EQ(samples.size(), frames) << c.why;
            // The ramp values can be compared exactly: the largest, 480000 + 9999 + 1000 = 490999,
            // is far below 2^24, up to which a float holds every whole number.
            EXPECT_EQ(samples.front(), float(start + 1000 * qint64(channel))) << c.why;
            EXPECT_EQ(samples.back(), float(start + qint64(frames) - 1 + 1000 * qint64(channel))) << c.why;
            for (const QString &className : c.waveformClasses) {
                // An overview is found under the channel's key, a dot and the class name.
                const QUrl overview = graph.writer->resultURLs().value(key + QLatin1Char('.') + className);
                auto expected = ZEPWaveform::waveformWithClassName(className);
                // The expected table is computed in one go from the finished file, while the
                // render arrived in blocks. The two agree byte for byte only because the blocks
                // before the last are multiples of 256 frames; a block of 1000 would leave a short
                // entry in the middle. Nine blocks give 36 entries and the 784 frames 4 more, 40
                // in all.
                expected->fillWithAnalysisOfBuffer(samples.data(), samples.size());
                EXPECT_EQ(expected->numberOfEntries(), 40u) << c.why;
                QFile file(overview.toLocalFile());
                ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << c.why;
                EXPECT_EQ(file.readAll(), expected->table()) << c.why;
            }
        }
        ASSERT_TRUE(graph.stream->uninitialize());
    }
}

// A cancelled render stops after the block in which it was cancelled and
// leaves no file: the raw writer without an error, the format writer with
// the cancellation.
TEST(ZEPRangeRenderAudioProcessor, ACancelledRenderLeavesNothing)
{
    // Declared ahead of the graph so that it outlives the writer and the probe, which both hold
    // its address.
    ZEPOperation operation;
    {
        RenderGraph<ZEPAudioWriterAudioProcessor> graph;
        graph.writer->setRange({0.0, 3.0});
        graph.writer->setWaveformClasses({QStringLiteral("ZEPMinMaxWaveform")});
        graph.writer->setOperation(&operation);
        graph.probe->operation = &operation;
        graph.probe->cancelAtBlock = 1;
        ASSERT_TRUE(graph.stream->initialize());
        // Initialising has already created the files: a raw file and an overview for each of two
        // channels.
        EXPECT_EQ(filesIn(graph.folder).size(), 4);
        ZEPErrorRef error;
        EXPECT_FALSE(graph.writer->start(&error));
        EXPECT_FALSE(error);
        // Three seconds would take three one-second blocks, so a single block shows that the
        // cancellation was noticed before the next pull.
        EXPECT_EQ(graph.probe->blocks.size(), 1u);
        EXPECT_TRUE(graph.writer->resultURLs().isEmpty());
        EXPECT_TRUE(filesIn(graph.folder).isEmpty());
    }
    // A new operation is needed, since the first one is already cancelled and would stop this
    // render as well.
    ZEPOperation another;
    RenderGraph<ZEPAudioFileWriterAudioProcessor> graph;
    graph.writer->setFormat(QStringLiteral("WAVE File"));
    graph.writer->setBitDepth(16);
    graph.writer->setRange({0.0, 3.0});
    graph.writer->setOperation(&another);
    graph.probe->operation = &another;
    graph.probe->cancelAtBlock = 1;
    ASSERT_TRUE(graph.stream->initialize());
    EXPECT_EQ(filesIn(graph.folder).size(), 1); // the format's hidden file
    ZEPErrorRef error;
    // Unlike the raw writer, this one describes the cancellation in an error, so a caller who
    // wants to tell it from a failed render has to look at the class and the code.
    EXPECT_FALSE(graph.writer->start(&error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->className(), QStringLiteral("ZEPCocoaError"));
    EXPECT_EQ(error->code(), 3072);
    EXPECT_EQ(graph.probe->blocks.size(), 1u);
    EXPECT_TRUE(filesIn(graph.folder).isEmpty());
}

// What initialising refuses, for both writers.
TEST(ZEPRangeRenderAudioProcessor, InitialisingRefusesWhatCannotBeRendered)
{
    // A range is a location and a length, so {1.0, 0.0} is empty although it starts at 1 s. The
    // same fault is reported by each writer under its own error class, whereas a bad file name
    // gives a ZEPFileError from both.
    struct Case
    {
        const char *why;
        bool formatWriter;
        _NSDoubleRange range;
        QString name;
        QString format;
        QVariantMap properties;
        QString errorClass;
        qint64 code;
    } cases[] = {
        {"empty range", false, {1.0, 0.0}, "take", "", {}, "ZEPAudioWriterAudioProcessorError", 2},
        {"name leaving the folder", false, {0.0, 1.0}, "../take", "", {}, "ZEPFileError", 514},
        {"empty range", true, {1.0, 0.0}, "take", "WAVE File", {}, "ZEPAudioFileWriterAudioProcessorError", 2},
        {"unknown format", true, {0.0, 1.0}, "take", "No Such Format", {}, "ZEPAudioFileWriterAudioProcessorError", 1},
        {"empty name", true, {0.0, 1.0}, "", "WAVE File", {}, "ZEPFileError", 514},
        {"unknown format property",
         true,
         {0.0, 1.0},
         "take",
         "WAVE File",
         {{"noSuchProperty", 1}},
         "ZEPAudioFileWriterAudioProcessorError",
         3},
    };
    for (const Case &c : cases) {
        // Declared outside the branches because it is examined after the graph that produced it
        // has been destroyed.
        ZEPErrorRef error;
        QTemporaryDir folder;
        if (c.formatWriter) {
            RenderGraph<ZEPAudioFileWriterAudioProcessor> graph;
            graph.writer->setRange(c.range);
            graph.writer->setBaseFilename(c.name);
            graph.writer->setFormat(c.format);
            graph.writer->setBitDepth(16);
            graph.writer->setFileContentProperties(c.properties);
            // The writer is initialised directly and not through the stream, so the error examined
            // below is the one the writer itself reported.
            EXPECT_FALSE(graph.writer->initializeForRender(&error)) << c.why;
            EXPECT_TRUE(filesIn(graph.folder).isEmpty()) << c.why;
        } else {
            RenderGraph<ZEPAudioWriterAudioProcessor> graph;
            graph.writer->setRange(c.range);
            graph.writer->setBaseFilename(c.name);
            EXPECT_FALSE(graph.writer->initializeForRender(&error)) << c.why;
            EXPECT_TRUE(filesIn(graph.folder).isEmpty()) << c.why;
        }
        ASSERT_TRUE(error) << c.why;
        EXPECT_EQ(error->className(), c.errorClass) << c.why;
        EXPECT_EQ(error->code(), c.code) << c.why;
    }
}

// A sox-made tone that fades to silence, rendered offline from 0.5 s to
// 1.5 s with its tail: the render goes on until the first block after the
// range that is quiet, the range's length becomes what was rendered, and
// the file holds the source's samples, as sox reads them and as the same
// graph plays them block by block through a render head.
TEST(ZEPAudioFileWriterAudioProcessor, ARangeWithItsTailIsTheGraphsOwnRender)
{
    AudioFileFixtures files;
    // A different sine goes to each channel, so swapped channels would show. The fade-out takes
    // the last second of the 2.5 s, from 1.5 s on, and two seconds of silence follow. Dither is
    // switched off with -D, which would otherwise put noise into the silence.
    files.sox({"-D",    "-n",  "-r",   "48000", "-c",   "2",   "-b",   "16", files.path("source.wav"),
               "synth", "2.5", "sine", "440",   "sine", "660", "fade", "t",  "0",
               "2.5",   "1",   "pad",  "0",     "2"});
    const auto source = std::shared_ptr<ZEPAudioFileReader>(ZEPAudioFileReader::readerWithURL(files.url("source.wav")));
    ASSERT_TRUE(source);

    RenderGraph<ZEPAudioFileWriterAudioProcessor> graph("ZEPAudioFileAudioGenerator");
    processorIn<ZEPAudioFileAudioGenerator>(*graph.stream, "source")->setAudioFile(source);
    // A 32-bit float file holds the 16-bit source samples without rounding, which is what allows
    // the exact comparison below.
    graph.writer->setFormat(QStringLiteral("WAVE File"));
    graph.writer->setBitDepth(32);
    graph.writer->setFloatingPoint(true);
    // The range covers frames 24000 to 72000, ten blocks of 4800. It ends just where the fade
    // begins, so the tail is still loud at first and the render has to go on.
    graph.writer->setRange({0.5, 1.0});
    graph.writer->setRenderFrames(4800);
    graph.writer->setRetainTail(true);
    graph.writer->setMaximumTailLength(5.0);
    graph.writer->setMinimumTailLevel(0.001f);
    ZEPErrorRef error;
    ASSERT_TRUE(graph.stream->initialize(&error)) << (error ? error->description().toStdString() : "");
    ASSERT_TRUE(graph.writer->start(&error)) << (error ? error->description().toStdString() : "");

    // The fade ends at 2.5 s: the first quiet block starts before it.
    const auto &blocks = graph.probe->blocks;
    ASSERT_GE(blocks.size(), 2u);
    // The quiet block is pulled, and so noted by the probe, but it is not written. Its start is
    // therefore the end of the file, and the length is counted from 24000 up to it.
    const qint64 quietBlock = blocks.back().sampleTime;
    EXPECT_GT(quietBlock, 72000);
    EXPECT_LE(quietBlock, 120000);
    // Blocks start at 24000, which is 5 * 4800, and are 4800 frames long, so each start is a
    // multiple of 4800.
    EXPECT_EQ(quietBlock % 4800, 0);
    const quint64 frames = quint64(quietBlock - 24000);
    EXPECT_DOUBLE_EQ(graph.writer->range().length, double(frames) / rate);
    EXPECT_EQ(graph.writer->resultURL(), QUrl::fromLocalFile(graph.folder.filePath("take.wav")));

    const std::vector<float> written = files.soxSamples(graph.writer->resultURL().toLocalFile());
    const std::vector<float> fromSox = files.soxSamples(files.path("source.wav"));
    ASSERT_EQ(written.size(), frames * 2);
    // The samples are interleaved in two channels, so skipping the first half second means
    // skipping 2 * 24000 values.
    EXPECT_TRUE(std::equal(written.begin(), written.end(), fromSox.begin() + 2 * 24000));

    // The same graph, played block by block from the range's start.
    ZEPErrorRef playError;
    auto played = ZEPAudioStream::streamWithDescription(
        {{"processors",
          QVariantList{
              processorEntry("ZEPAudioFileAudioGenerator", "source"),
              processorEntry(
                  "OfflineRenderHead", "out",
                  {{"isRenderHead", true}, {"sampleRate", rate}, {"numberOfChannels", 2}, {"maxFrames", 4800}})}},
         {"connections", QVariantList{connectionEntry("a", "source", "out")}}},
        &playError);
    ASSERT_TRUE(played);
    processorIn<ZEPAudioFileAudioGenerator>(*played, "source")->setAudioFile(source);
    auto *head = processorIn<OfflineRenderHead>(*played, "out");
    head->info().setRealtime(false);
    // Playing starts at the same frame as the rendered range, 0.5 s into the source.
    head->info().setSampleTime(24000);
    ASSERT_TRUE(played->initialize());
    ASSERT_TRUE(played->start());
    std::vector<float> online;
    // The render is a whole number of 4800-frame blocks, so the loop ends exactly at its length
    // and the two lists can be compared as they are.
    while (online.size() < written.size()) {
        const ZEPAudioBufferList &block = head->renderBlock(4800);
        for (quint64 f = 0; f < block.frames(); ++f)
            for (quint64 c = 0; c < 2; ++c)
                online.push_back(block.valueAtFrame(f, c));
    }
    EXPECT_EQ(online, written);
    (void)played->stop();
}

// The result takes the first free name; when even the move of a finished
// render fails, the render is kept in the format's file and the move's
// error returned.
TEST(ZEPAudioFileWriterAudioProcessor, TheResultTakesTheFirstFreeNameAndIsNeverLost)
{
    // The last name has 252 characters, and ".wav" brings it to 256, one more than the 255 bytes
    // that common file systems allow. Initialising and rendering still succeed, because until the
    // final move the file has another, hidden name.
    struct Case
    {
        const char *why;
        QStringList present;
        QString name;
        QString result; // empty: the move fails
    } cases[] = {
        {"free", {}, "take", "take.wav"},
        {"taken", {"take.wav"}, "take", "take-1.wav"},
        {"taken twice", {"take.wav", "take-1.wav"}, "take", "take-2.wav"},
        {"a name too long for the file system", {}, QString(252, QLatin1Char('t')), ""},
    };
    for (const Case &c : cases) {
        RenderGraph<ZEPAudioFileWriterAudioProcessor> graph;
        // The names are taken by empty files. They are counted again at the end, which shows that
        // none was replaced or removed.
        for (const QString &name : c.present) {
            QFile file(graph.folder.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        graph.writer->setFormat(QStringLiteral("WAVE File"));
        graph.writer->setBitDepth(16);
        graph.writer->setBaseFilename(c.name);
        graph.writer->setRange({0.0, 0.25});
        ASSERT_TRUE(graph.stream->initialize()) << c.why;
        ZEPErrorRef error;
        const bool rendered = graph.writer->start(&error);
        EXPECT_EQ(rendered, !c.result.isEmpty()) << c.why;
        QString written = c.result;
        if (c.result.isEmpty()) {
            ASSERT_TRUE(error) << c.why;
            EXPECT_EQ(error->className(), QStringLiteral("ZEPFileError")) << c.why;
            EXPECT_TRUE(graph.writer->resultURL().isEmpty()) << c.why;
            // After a failed move the result URL is empty, and the render has to be looked up
            // through the file content, whose URL still names the hidden file.
            written = graph.writer->fileContent()->URL().fileName();
            EXPECT_TRUE(written.startsWith(QLatin1Char('.'))) << c.why;
        } else {
            EXPECT_EQ(graph.writer->resultURL(), QUrl::fromLocalFile(graph.folder.filePath(c.result))) << c.why;
        }
        // Uninitialising comes before the file is read, so the test also shows that this step does
        // not delete a render whose move failed.
        ASSERT_TRUE(graph.stream->uninitialize()) << c.why;
        auto file = ZEPAudioFileReader::readerWithURL(QUrl::fromLocalFile(graph.folder.filePath(written)));
        ASSERT_TRUE(file) << c.why;
        // A range of 0.25 s at 48000 Hz is 12000 frames, so the kept file must be complete and not
        // merely present.
        EXPECT_EQ(file->frames(), 12000u) << c.why;
        // Exactly one file is new: the named result with no hidden file beside it, or the hidden
        // file alone.
        EXPECT_EQ(filesIn(graph.folder).size(), c.present.size() + 1) << c.why;
    }
}

// The labels and the format properties given reach the file; a format
// property wins over the writer's own value of it.
TEST(ZEPAudioFileWriterAudioProcessor, LabelsAndFormatPropertiesReachTheFile)
{
    RenderGraph<ZEPAudioFileWriterAudioProcessor> graph;
    graph.writer->setFormat(QStringLiteral("WAVE File"));
    graph.writer->setBitDepth(16);
    // Contradicts the 16 bits set just above on purpose, so the file's depth shows which of the
    // two settings counts.
    graph.writer->setFileContentProperties({{"bitDepth", 24}});
    graph.writer->setRange({0.0, 0.5});
    auto first = ZEPAudioLabel::labelOfType(ZEPAudioLabel::Type::marker);
    first->setLocation(0.1);
    auto second = ZEPAudioLabel::labelOfType(ZEPAudioLabel::Type::marker);
    second->setLocation(0.2);
    // Both labels go in at index 0, so the one inserted last comes first: the order becomes 0.1 s,
    // then 0.2 s. A null label is refused, and so is an index beyond the end, and neither changes
    // the list.
    EXPECT_TRUE(graph.writer->insertObject(second, 0));
    EXPECT_TRUE(graph.writer->insertObject(first, 0));
    EXPECT_FALSE(graph.writer->insertObject(nullptr, 0));
    EXPECT_FALSE(graph.writer->insertObject(first, 5));
    EXPECT_EQ(graph.writer->countOfLabels(), 2u);
    EXPECT_EQ(graph.writer->objectInLabelsAtIndex(0), first);
    EXPECT_EQ(graph.writer->objectInLabelsAtIndex(2), nullptr);
    ZEPErrorRef error;
    ASSERT_TRUE(graph.stream->initialize(&error)) << (error ? error->description().toStdString() : "");
    ASSERT_TRUE(graph.writer->start(&error)) << (error ? error->description().toStdString() : "");

    auto file = ZEPAudioFileReader::readerWithURL(graph.writer->resultURL());
    ASSERT_TRUE(file);
    EXPECT_EQ(file->bitDepth(), 24u);
    EXPECT_EQ(file->frames(), 24000u);
    ASSERT_EQ(file->labels().size(), 2);
    // A tolerance of one frame allows for a label position that is kept in the file as a whole
    // number of frames.
    EXPECT_NEAR(file->labels()[0]->location(), 0.1, 1.0 / rate);
    EXPECT_NEAR(file->labels()[1]->location(), 0.2, 1.0 / rate);
    graph.writer->removeObjectFromLabelsAtIndex(0);
    EXPECT_EQ(graph.writer->objectInLabelsAtIndex(0), second);
    // The properties are handed back as they were given, so rendering neither uses them up nor
    // adds the writer's own values.
    EXPECT_EQ(graph.writer->fileContentProperties(), (QVariantMap{{"bitDepth", 24}}));

    // Several at once: all or nothing.
    EXPECT_FALSE(graph.writer->insertLabels({first, nullptr}, {0, 1}));
    EXPECT_FALSE(graph.writer->insertLabels({first}, {0, 1}));
    EXPECT_EQ(graph.writer->countOfLabels(), 1u);
    EXPECT_TRUE(graph.writer->insertLabels({first}, {0}));
    EXPECT_EQ(graph.writer->labels(), (std::vector<std::shared_ptr<ZEPAudioLabel>>{first, second}));
    graph.writer->removeLabelsFromIndexes({0, 1});
    EXPECT_EQ(graph.writer->countOfLabels(), 0u);
}

// A second of the same modulated noise in both channels, repeatable: the
// source of the renders that show what the encoders were told.
std::shared_ptr<ZEPAudioFileReader> twinNoiseSource(const AudioFileFixtures &files)
{
    // The option -R makes sox's noise the same on every run, and -D keeps dither out. The tremolo
    // swings the level 50 times a second at full depth, so the signal is uneven enough to reward
    // finer partitions in the FLAC test.
    files.sox({"-D", "-R", "-n", "-r", "48000", "-c", "1", "-b", "16", files.path("mono.wav"), "synth", "1",
               "pinknoise", "vol", "0.5", "tremolo", "50", "100"});
    // Both output channels are copies of the single mono channel. Their difference is zero
    // throughout, which makes joint stereo coding clearly the smaller choice for an encoder that
    // is free to choose.
    files.sox({"-D", files.path("mono.wav"), "-c", "2", files.path("noise.wav"), "remix", "1", "1"});
    return ZEPAudioFileReader::readerWithURL(files.url("noise.wav"));
}

// Renders the source's first second into the format, 16 bits at quality
// 0.625, with the format properties given.
void renderWithProperties(RenderGraph<ZEPAudioFileWriterAudioProcessor> &graph,
                          const std::shared_ptr<ZEPAudioFileReader> &source, const QString &format,
                          const QVariantMap &properties)
{
    // Everything is set before initialising, and the result stays in the caller's graph to be read
    // there. A failed ASSERT in this function ends only the function itself, so the caller goes on
    // with its own checks.
    processorIn<ZEPAudioFileAudioGenerator>(*graph.stream, "source")->setAudioFile(source);
    graph.writer->setFormat(format);
    graph.writer->setBitDepth(16);
    graph.writer->setQuality(0.625f);
    graph.writer->setFileContentProperties(properties);
    graph.writer->setRange({0.0, 1.0});
    ZEPErrorRef error;
    ASSERT_TRUE(graph.stream->initialize(&error)) << (error ? error->description().toStdString() : "");
    ASSERT_TRUE(graph.writer->start(&error)) << (error ? error->description().toStdString() : "");
}

// FLAC's stereo coding and residual partition order given by key are what
// the flac tool's analysis finds in every frame; without them the
// compression level codes the twin channels jointly and partitions finer.
TEST(ZEPAudioFileWriterAudioProcessor, FLACSettingsByKeyReachEveryFrame)
{
    AudioFileFixtures files;
    const std::shared_ptr<ZEPAudioFileReader> source = twinNoiseSource(files);
    ASSERT_TRUE(source);
    // The flags say what the analysis must show. The first case has to show the opposite of the
    // second in both respects, which proves that the given settings make the difference and not
    // the source.
    struct Case
    {
        const char *why;
        QVariantMap properties;
        bool onlyIndependentChannels;
        bool partitionOrdersAtMostOne;
    } cases[] = {
        {"the level's choices", {}, false, false},
        {"independent channels, order at most 1", {{"midSideEncoding", "none"}, {"maxOrder", 1}}, true, true},
    };
    for (const Case &c : cases) {
        RenderGraph<ZEPAudioFileWriterAudioProcessor> graph("ZEPAudioFileAudioGenerator");
        renderWithProperties(graph, source, QStringLiteral("FLAC Audio File"), c.properties);
        const QString written = graph.writer->resultURL().toLocalFile();
        // The tool's -a option writes a text analysis of the frames, and -f lets the second case
        // overwrite the analysis file of the first.
        TestTool::run(QStringLiteral("/usr/bin/flac"),
                      {QStringLiteral("-s"), QStringLiteral("-f"), QStringLiteral("-a"), QStringLiteral("-o"),
                       files.path("analysis.txt"), written});
        const QStringList analysis = QString::fromUtf8(files.read("analysis.txt")).split(QLatin1Char('\n'));
        const QRegularExpression assignment(QStringLiteral("channel_assignment=(\\w+)"));
        const QRegularExpression partitionOrder(QStringLiteral("partition_order=(\\d+)"));
        QSet<QString> assignments;
        // Starts below any real order, so that finding no partition order at all can be told from
        // finding order 0.
        int largestOrder = -1;
        for (const QString &line : analysis) {
            if (const auto found = assignment.match(line); found.hasMatch())
                assignments.insert(found.captured(1));
            if (const auto found = partitionOrder.match(line); found.hasMatch())
                largestOrder = std::max(largestOrder, found.captured(1).toInt());
        }
        // Without this check an analysis that matched nothing would satisfy the first case, since
        // an empty set also differs from the set holding only INDEPENDENT. The check on the
        // largest order guards the second case likewise, as -1 is below 1.
        ASSERT_FALSE(assignments.isEmpty()) << c.why;
        // The set equals INDEPENDENT alone only if no frame was coded in another way; a single
        // joint frame is enough to make it differ.
        EXPECT_EQ(assignments == QSet<QString>{QStringLiteral("INDEPENDENT")}, c.onlyIndependentChannels) << c.why;
        ASSERT_GE(largestOrder, 0) << c.why;
        EXPECT_EQ(largestOrder <= 1, c.partitionOrdersAtMostOne) << c.why << " " << largestOrder;
    }
}

// Vorbis's bit-rate management given by key is what ogginfo reads from
// the stream's identification header.
TEST(ZEPAudioFileWriterAudioProcessor, VorbisBitRatesByKeyReachTheStreamHeader)
{
    AudioFileFixtures files;
    const std::shared_ptr<ZEPAudioFileReader> source = twinNoiseSource(files);
    ASSERT_TRUE(source);
    // Rates are given in kbit/s. A constant rate shows as nominal, upper and lower limits of the
    // same value, an average rate as a nominal value without limits, and quality alone sets no
    // limits either.
    struct Case
    {
        const char *why;
        QVariantMap properties;
        QStringList reported;
    } cases[] = {
        {"the quality alone", {}, {"Upper bitrate not set", "Lower bitrate not set"}},
        {"constant 128 kbit/s",
         {{"method", "constant"}, {"targetBitRate", 128}},
         {"Nominal bitrate: 128.000000 kb/s", "Upper bitrate: 128.000000 kb/s", "Lower bitrate: 128.000000 kb/s"}},
        {"average 96 kbit/s with a low-pass",
         {{"method", "average"}, {"targetBitRate", 96}, {"lowpassFilter", 15.0}},
         {"Nominal bitrate: 96.000000 kb/s", "Upper bitrate not set", "Lower bitrate not set"}},
    };
    for (const Case &c : cases) {
        RenderGraph<ZEPAudioFileWriterAudioProcessor> graph("ZEPAudioFileAudioGenerator");
        renderWithProperties(graph, source, QStringLiteral("Ogg Vorbis Audio File"), c.properties);
        // The header is judged by the tool's printed text, so the expected lines must match its
        // wording and its six decimals.
        const QString info = QString::fromUtf8(
            TestTool::run(QStringLiteral("/usr/bin/ogginfo"), {graph.writer->resultURL().toLocalFile()}));
        for (const QString &line : c.reported)
            EXPECT_TRUE(info.contains(line)) << c.why << ": " << line.toStdString() << "\n" << info.toStdString();
    }
}

// What one accessor of a format answers, for a table of properties.
template <class Content, auto accessor>
QVariant propertyOf(const ZEPAudioFileContent &content)
{
    // Each instance is a plain function of one signature, so accessors of different classes and
    // return types fit in one column of a table. Content of another class gives an invalid value,
    // which the callers catch or compare against.
    const auto *format = dynamic_cast<const Content *>(&content);
    if (!format)
        return {};
    // The decayed type makes the variant hold a plain value even where an accessor returns a const
    // reference.
    return QVariant::fromValue(std::decay_t<decltype((format->*accessor)())>((format->*accessor)()));
}

// Each format takes its own properties by key, named as their accessors,
// and hands the others on to the properties every format has: a value of
// the property's type and range is stored; another is refused, changing
// nothing, and the writer then refuses to render and leaves no file.
TEST(ZEPAudioFileWriterAudioProcessor, FormatPropertiesByKeyAreCheckedBeforeTheyAreStored)
{
    using FLAC = ZEPAudioFileFLACContent;
    using MP3 = ZEPAudioFileMP3Content;
    using Vorbis = ZEPAudioFileVorbisContent;
    using CAF = ZEPAudioFileCAFContent;
    using M4A = ZEPAudioFileM4AContent;
    using DDP = ZEPAudioFileDDPContent;
    using Base = ZEPAudioFileContent;
    // An invalid variant marks a refusal in the column of stored values, and the loop derives the
    // expected answer from isValid().
    const QVariant refused;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The rows show that types are strict: 1 is not taken for a boolean, "3" not for a number and
    // 2.5 not for a whole number. The MP3 row with the FLAC key maxOrder reads the method instead,
    // as that format has no such accessor, and shows that a foreign key leaves it alone.
    struct Case
    {
        const char *format;
        const char *key;
        QVariant value;
        QVariant (*property)(const ZEPAudioFileContent &);
        QVariant stored; // invalid: refused
    } cases[] = {
        {"FLAC Audio File", "midSideEncoding", "adaptive", &propertyOf<FLAC, &FLAC::midSideEncoding>, "adaptive"},
        {"FLAC Audio File", "midSideEncoding", "", &propertyOf<FLAC, &FLAC::midSideEncoding>, ""},
        {"FLAC Audio File", "midSideEncoding", "sideways", &propertyOf<FLAC, &FLAC::midSideEncoding>, refused},
        {"FLAC Audio File", "midSideEncoding", true, &propertyOf<FLAC, &FLAC::midSideEncoding>, refused},
        {"FLAC Audio File", "qlpPrecision", "evaluateNeighbors", &propertyOf<FLAC, &FLAC::qlpPrecision>,
         "evaluateNeighbors"},
        {"FLAC Audio File", "qlpPrecision", 1, &propertyOf<FLAC, &FLAC::qlpPrecision>, refused},
        {"FLAC Audio File", "orderModels", "evaluateAll", &propertyOf<FLAC, &FLAC::orderModels>, "evaluateAll"},
        {"FLAC Audio File", "orderModels", QVariantList{}, &propertyOf<FLAC, &FLAC::orderModels>, refused},
        {"FLAC Audio File", "maxOrder", 3, &propertyOf<FLAC, &FLAC::maxOrder>, quint64(3)},
        {"FLAC Audio File", "maxOrder", -1, &propertyOf<FLAC, &FLAC::maxOrder>, refused},
        {"FLAC Audio File", "maxOrder", 2.5, &propertyOf<FLAC, &FLAC::maxOrder>, refused},
        {"FLAC Audio File", "maxOrder", "3", &propertyOf<FLAC, &FLAC::maxOrder>, refused},
        {"FLAC Audio File", "bitDepth", 24, &propertyOf<Base, &Base::bitDepth>, quint64(24)},
        {"MP3 Audio File", "useJointStereo", true, &propertyOf<MP3, &MP3::useJointStereo>, true},
        {"MP3 Audio File", "useJointStereo", 1, &propertyOf<MP3, &MP3::useJointStereo>, refused},
        {"MP3 Audio File", "method", "vbr", &propertyOf<MP3, &MP3::method>, "vbr"},
        {"MP3 Audio File", "method", 2, &propertyOf<MP3, &MP3::method>, refused},
        {"MP3 Audio File", "maxOrder", 3, &propertyOf<MP3, &MP3::method>, refused},
        {"Ogg Vorbis Audio File", "method", "average", &propertyOf<Vorbis, &Vorbis::method>, "average"},
        {"Ogg Vorbis Audio File", "method", "vbr", &propertyOf<Vorbis, &Vorbis::method>, refused},
        {"Ogg Vorbis Audio File", "targetBitRate", 128, &propertyOf<Vorbis, &Vorbis::targetBitRate>, quint64(128)},
        {"Ogg Vorbis Audio File", "targetBitRate", -128, &propertyOf<Vorbis, &Vorbis::targetBitRate>, refused},
        {"Ogg Vorbis Audio File", "lowpassFilter", 15.5, &propertyOf<Vorbis, &Vorbis::lowpassFilter>, 15.5},
        {"Ogg Vorbis Audio File", "lowpassFilter", nan, &propertyOf<Vorbis, &Vorbis::lowpassFilter>, refused},
        {"Ogg Vorbis Audio File", "impulseBias", -7.5, &propertyOf<Vorbis, &Vorbis::impulseBias>, -7.5},
        {"Ogg Vorbis Audio File", "impulseBias", "low", &propertyOf<Vorbis, &Vorbis::impulseBias>, refused},
        {"Ogg Vorbis Audio File", "minimumBitRate", 64, &propertyOf<Vorbis, &Vorbis::minimumBitRate>, quint64(64)},
        {"Ogg Vorbis Audio File", "minimumBitRate", false, &propertyOf<Vorbis, &Vorbis::minimumBitRate>, refused},
        {"Ogg Vorbis Audio File", "maximumBitRate", 192, &propertyOf<Vorbis, &Vorbis::maximumBitRate>, quint64(192)},
        {"Ogg Vorbis Audio File", "maximumBitRate", 1e300, &propertyOf<Vorbis, &Vorbis::maximumBitRate>, refused},
        {"Ogg Vorbis Audio File", "quality", "high", &propertyOf<Base, &Base::quality>, refused},
        {"CAF File", "useVariableBitrate", true, &propertyOf<CAF, &CAF::useVariableBitrate>, true},
        {"CAF File", "useVariableBitrate", "yes", &propertyOf<CAF, &CAF::useVariableBitrate>, refused},
        {"M4A Audio File", "useVariableBitrate", true, &propertyOf<M4A, &M4A::useVariableBitrate>, true},
        {"M4A Audio File", "useVariableBitrate", 1, &propertyOf<M4A, &M4A::useVariableBitrate>, refused},
        {"DDP", "includeCDTEXT", true, &propertyOf<DDP, &DDP::includeCDTEXT>, true},
        {"DDP", "includeCDTEXT", 0, &propertyOf<DDP, &DDP::includeCDTEXT>, refused},
        {"DDP", "md5Method", "masterFile", &propertyOf<DDP, &DDP::md5Method>, "masterFile"},
        {"DDP", "md5Method", "md5", &propertyOf<DDP, &DDP::md5Method>, refused},
        {"WAVE File", "isFloatingPoint", 1, &propertyOf<Base, &Base::isFloatingPoint>, refused},
        {"WAVE File", "bitDepth", "24", &propertyOf<Base, &Base::bitDepth>, refused},
    };
    for (const Case &c : cases) {
        const std::string why = std::string(c.format) + " " + c.key + " " + c.value.toString().toStdString();
        const QString className = ZEPAudioFileContent::fileContentClassForFormat(QString::fromUtf8(c.format));
        const auto content = ZEPAudioFileContent::contentOfClass(className);
        ASSERT_TRUE(content) << why;
        // Taken from a new object before the attempt, so after a refusal the property can be
        // compared with what it held and not with an assumed default.
        const QVariant before = c.property(*content);
        ASSERT_TRUE(before.isValid()) << why;
        const bool taken = content->setValueForKey(c.value, QString::fromUtf8(c.key));
        EXPECT_EQ(taken, c.stored.isValid()) << why;
        EXPECT_EQ(c.property(*content), taken ? c.stored : before) << why;
        // Refused values go on to a second check, in which the same key and value are given to a
        // writer.
        if (taken)
            continue;
        RenderGraph<ZEPAudioFileWriterAudioProcessor> graph;
        graph.writer->setFormat(QString::fromUtf8(c.format));
        graph.writer->setBitDepth(16);
        graph.writer->setRange({0.0, 1.0});
        graph.writer->setFileContentProperties({{QString::fromUtf8(c.key), c.value}});
        ZEPErrorRef error;
        EXPECT_FALSE(graph.writer->initializeForRender(&error)) << why;
        ASSERT_TRUE(error) << why;
        // The same code covers a key the format does not know and a known key with an unsuitable
        // value, so it does not tell which of the two happened.
        EXPECT_EQ(error->code(), ZEPAudioFileWriterAudioProcessorError::UnknownFormatProperty) << why;
        EXPECT_TRUE(filesIn(graph.folder).isEmpty()) << why;
    }
}

// The properties every format has take, by key, exactly the values of
// their range, the ends included, in every format: a value beyond it is
// refused and leaves the property as it was.
TEST(ZEPAudioFileWriterAudioProcessor, EveryFormatTakesItsCommonPropertiesByKeyWithinTheirRanges)
{
    using Base = ZEPAudioFileContent;
    const QVariant refused;
    // Comparisons with NaN are false, so a test that only rejects values below 0 or above 1 would
    // let it through; the quality row demands that it is refused.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The rows pair the ends of a range with values just beyond them: bit depth takes 1 and 64 but
    // not 0 and 65, and encoding takes 0xFFFFFFFF, the largest 32-bit value, but not 0x100000000.
    // A format that narrows one of these ranges for itself would fail here.
    struct Case
    {
        const char *key;
        QVariant value;
        QVariant (*property)(const ZEPAudioFileContent &);
        QVariant stored; // invalid: refused
    } cases[] = {
        {"audioDataByteOrder", 0, &propertyOf<Base, &Base::audioDataByteOrder>, 0},
        {"audioDataByteOrder", 1, &propertyOf<Base, &Base::audioDataByteOrder>, 1},
        {"audioDataByteOrder", 2, &propertyOf<Base, &Base::audioDataByteOrder>, 2},
        {"audioDataByteOrder", 3, &propertyOf<Base, &Base::audioDataByteOrder>, refused},
        {"audioDataByteOrder", -1, &propertyOf<Base, &Base::audioDataByteOrder>, refused},
        {"audioDataByteOrder", 1.5, &propertyOf<Base, &Base::audioDataByteOrder>, refused},
        {"audioDataByteOrder", "2", &propertyOf<Base, &Base::audioDataByteOrder>, refused},
        {"quality", 0.0, &propertyOf<Base, &Base::quality>, 0.0f},
        {"quality", 1.0, &propertyOf<Base, &Base::quality>, 1.0f},
        {"quality", 0.25, &propertyOf<Base, &Base::quality>, 0.25f},
        {"quality", -0.01, &propertyOf<Base, &Base::quality>, refused},
        {"quality", 1.01, &propertyOf<Base, &Base::quality>, refused},
        {"quality", nan, &propertyOf<Base, &Base::quality>, refused},
        {"sampleRate", 1.0, &propertyOf<Base, &Base::sampleRate>, 1.0},
        {"sampleRate", 44100.5, &propertyOf<Base, &Base::sampleRate>, 44100.5},
        {"sampleRate", Base::MaximumSampleRate, &propertyOf<Base, &Base::sampleRate>, Base::MaximumSampleRate},
        {"sampleRate", 0.5, &propertyOf<Base, &Base::sampleRate>, refused},
        {"sampleRate", Base::MaximumSampleRate + 1.0, &propertyOf<Base, &Base::sampleRate>, refused},
        {"numberOfChannels", 1, &propertyOf<Base, &Base::numberOfChannels>, quint64(1)},
        {"numberOfChannels", qint64(Base::MaximumChannels), &propertyOf<Base, &Base::numberOfChannels>,
         quint64(Base::MaximumChannels)},
        {"numberOfChannels", 0, &propertyOf<Base, &Base::numberOfChannels>, refused},
        {"numberOfChannels", qint64(Base::MaximumChannels) + 1, &propertyOf<Base, &Base::numberOfChannels>, refused},
        {"bitDepth", 1, &propertyOf<Base, &Base::bitDepth>, quint64(1)},
        {"bitDepth", 64, &propertyOf<Base, &Base::bitDepth>, quint64(64)},
        {"bitDepth", 0, &propertyOf<Base, &Base::bitDepth>, refused},
        {"bitDepth", 65, &propertyOf<Base, &Base::bitDepth>, refused},
        {"encoding", qint64(0xFFFFFFFF), &propertyOf<Base, &Base::encoding>, quint32(0xFFFFFFFF)},
        {"encoding", qint64(0x100000000), &propertyOf<Base, &Base::encoding>, refused},
        {"bitrate", 0, &propertyOf<Base, &Base::bitrate>, quint64(0)},
        {"bitrate", 320000, &propertyOf<Base, &Base::bitrate>, quint64(320000)},
        {"bitrate", -1, &propertyOf<Base, &Base::bitrate>, refused},
        {"isFloatingPoint", true, &propertyOf<Base, &Base::isFloatingPoint>, true},
        {"isFloatingPoint", 1, &propertyOf<Base, &Base::isFloatingPoint>, refused},
    };
    int formats = 0;
    for (const QString &className : ZEPAudioFileContent::registryOrder()) {
        if (!ZEPAudioFileContent::contentOfClass(className))
            continue; // a name the registry keeps a place for but no class holds
        ++formats;
        for (const Case &c : cases) {
            const std::string why = className.toStdString() + " " + c.key + " " + c.value.toString().toStdString();
            // A new object is made for each row, so a value stored by one row cannot hide what a
            // later one does.
            const auto content = ZEPAudioFileContent::contentOfClass(className);
            const QVariant before = c.property(*content);
            const bool taken = content->setValueForKey(c.value, QString::fromUtf8(c.key));
            EXPECT_EQ(taken, c.stored.isValid()) << why;
            EXPECT_EQ(c.property(*content), taken ? c.stored : before) << why;
        }
    }
    // The count keeps the loop honest: a class that stopped being created would otherwise just be
    // skipped. Adding or removing a format means changing this number.
    EXPECT_EQ(formats, 13);
}

// The byte order given by key is the one of the written samples: big-endian
// asked, big-endian written, as ffprobe reads the AIFF file.
TEST(ZEPAudioFileWriterAudioProcessor, ByteOrderByKeyIsTheWrittenSamplesOrder)
{
    // The key takes 2 for big-endian and 1 for little-endian. Both orders are tried, because with
    // one alone a writer that ignored the key could pass by its default.
    for (const auto &[order, codec] : {std::pair{2, "pcm_s16be"}, std::pair{1, "pcm_s16le"}}) {
        RenderGraph<ZEPAudioFileWriterAudioProcessor> graph;
        graph.writer->setFormat(QStringLiteral("AIFF File"));
        graph.writer->setBitDepth(16);
        graph.writer->setRange({0.0, 0.1});
        graph.writer->setFileContentProperties({{QStringLiteral("audioDataByteOrder"), order}});
        ZEPErrorRef error;
        ASSERT_TRUE(graph.stream->initialize(&error)) << (error ? error->description().toStdString() : "");
        ASSERT_TRUE(graph.writer->start(&error)) << (error ? error->description().toStdString() : "");
        // The options reduce the output to the bare codec name, without a section prefix, so the
        // whole text can be compared with the expected name and a line break.
        EXPECT_EQ(TestTool::run(QStringLiteral("/usr/bin/ffprobe"),
                                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                                 QStringLiteral("stream=codec_name"), QStringLiteral("-of"), QStringLiteral("csv=p=0"),
                                 graph.writer->resultURL().toLocalFile()}),
                  QByteArray(codec) + "\n")
            << order;
    }
}

} // namespace rangerendertest
