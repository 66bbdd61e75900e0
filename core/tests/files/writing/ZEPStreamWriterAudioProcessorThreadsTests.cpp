/*
 * Drives one recorder from two threads at once. A render thread pushes 256-frame stereo blocks
 * into it without pause, while the test thread sets a file name, starts a take, waits for frames
 * and stops it, four times over. The recorder reports its writes to a delegate that keeps the last
 * frame count, and after each stop the finished file, the recorder and the delegate must agree on
 * the number of frames.
 */
#include "files/writing/ZEPStreamWriterAudioProcessor.h"

#include "audio/ZEPAudioBufferList.h"
#include "audio/ZEPAudioStreamDescription.h"
#include "files/formats/ZEPAudioFileReader.h"
#include "graph/ZEPAudioBus.h"
#include "graph/ZEPAudioConnection.h"
#include "support/EventLoopWait.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// A render thread recording without pause while the controlling thread
// starts and stops takes: every take holds what its recorder says it
// wrote (run under ThreadSanitizer by the test command).
TEST(ZEPStreamWriterAudioProcessorThreads, TakesStartAndStopWhileTheRenderRuns)
{
    QTemporaryDir folder;
    ZEPAudioConnection input;
    input.setSampleRate(8000);
    input.setNumberOfChannels(2);
    input.setMaxFrames(256);
    auto recorder = ZEPAudioProcessor::make<ZEPStreamWriterAudioProcessor>();
    recorder->inputBus()->setConnection(&input);
    recorder->setBaseDirectory(QUrl::fromLocalFile(folder.path()));
    recorder->setFormat(QStringLiteral("WAVE File"));
    recorder->setEncoding(kAudioFormatLinearPCM);
    recorder->setWaveformClasses({QStringLiteral("ZEPMinMaxWaveform")});

    struct Writes : ZEPStreamWriterAudioProcessorDelegate
    {
        void streamWriterDidWrite(ZEPStreamWriterAudioProcessor &recorder) override
        {
            lastWritten.store(recorder.framesWritten());
        }
        std::atomic<quint64> lastWritten{0};
    } writes;
    recorder->setDelegate(&writes);

    // The render runs until the end of the test, whatever its checks find.
    struct Render
    {
        explicit Render(ZEPStreamWriterAudioProcessor &recorder)
            : thread([this, &recorder] {
                  auto block = ZEPAudioBufferList::create(2, 256);
                  for (quint64 n = 0; running.load(); ++n) {
                      block->setValue(float(n % 100) / 100.0f, 0);
                      recorder.accumulateBuffer(*block);
                  }
              })
        {
        }
        // The flag is cleared before the join, because the loop ends only on it. A failed ASSERT
        // returns from the test early, and this destructor still stops the thread; declared after
        // the recorder and the delegate, render is destroyed before either.
        ~Render()
        {
            running = false;
            thread.join();
        }
        // Declared before the thread so that it is initialised first: the new thread reads it at
        // once.
        std::atomic<bool> running{true};
        std::thread thread;
    } render(*recorder);

    const quint64 capacity = ZEPStreamWriterAudioProcessor::accumulateCapacity(8000);
    for (int take = 0; take < 4; ++take) {
        recorder->setBaseFilename(QStringLiteral("take%1").arg(take));
        ASSERT_TRUE(recorder->startWriting());
        ASSERT_TRUE(spinMainLoopUntil([&] { return recorder->framesWritten() >= 2 * capacity; }));
        ASSERT_TRUE(recorder->stopWriting());
        EXPECT_FALSE(recorder->isWriting());
        auto file = ZEPAudioFileReader::readerWithURL(recorder->resultURL());
        ASSERT_TRUE(file);
        // The render thread is still calling accumulateBuffer here, so both checks also need the
        // count to stay put once stopWriting has returned.
        EXPECT_EQ(file->frames(), recorder->framesWritten());
        EXPECT_EQ(writes.lastWritten.load(), recorder->framesWritten());
    }
}
