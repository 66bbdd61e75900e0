/*
 * Creates a network-receive unit through the component lookup and pulls blocks of audio from it
 * for a test. The constructor sets the stream format, the block limit and the configuration, and
 * leaves initialising to the caller. Each render() call then fills the one buffer the struct
 * holds, so a returned block lasts only until the next call. A property or render call that fails
 * is reported as a non-fatal test failure.
 */
#pragma once

#include "audio/ZEPAudioBufferList.h"
#include "units/ZEPAudioComponent.h"
#include "units/ZEPNetworkReceiveAudioUnit.h"

#include <gtest/gtest.h>

#include <QVariantMap>

#include <memory>

// A network-receive unit set to `rate` and `channels` of output (48 kHz
// stereo unless told), receiving on a loopback port the system picks
// unless the configuration says otherwise, ready to initialise; blocks of
// up to 512 frames.
struct RTPReceiver
{
    std::unique_ptr<ZEPAudioComponentInstance> instance;
    // Points into what `instance` owns; stays null when the component is not found or cannot be
    // created.
    ZEPNetworkReceiveAudioUnit *unit = nullptr;
    std::shared_ptr<ZEPAudioBufferList> buffer;

    explicit RTPReceiver(const QVariantMap &configuration, double rate = 48000, quint32 channels = 2)
        : buffer(ZEPAudioBufferList::create(channels, 512))
    {
        using namespace ZEPAudioUnit;
        const ZEPAudioComponent *component =
            ZEPAudioComponent::findNext(nullptr, {TypeGenerator, ZEPFourCharCode("nrcv"), ManufacturerBuiltIn, 0, 0});
        if (!component || component->instanceNew(instance) != NoError)
            return;
        unit = static_cast<ZEPNetworkReceiveAudioUnit *>(instance.get());
        const auto format = ZEPCanonicalStreamFormat(
            rate, channels, FormatFlagIsFloat | FormatFlagIsPacked | FormatFlagIsNonInterleaved);
        EXPECT_EQ(unit->setProperty(StreamFormatProperty, OutputScope, 0, &format, sizeof format), 0);
        const quint32 frames = 512;
        EXPECT_EQ(unit->setProperty(MaximumFramesPerSliceProperty, GlobalScope, 0, &frames, sizeof frames), 0);
        // The defaults go in first because inserting a map replaces the values of keys already
        // there: a configuration of {"port", 5004} overrides 0 and leaves the address at
        // 127.0.0.1.
        QVariantMap all{{"address", "127.0.0.1"}, {"port", 0}};
        all.insert(configuration);
        EXPECT_EQ(
            unit->setProperty(ZEPNetworkReceiveAudioUnit::ConfigurationProperty, GlobalScope, 0, &all, sizeof all), 0);
    }
    ZEPAudioBufferList &render(quint32 frames)
    {
        EXPECT_TRUE(buffer->setFrames(frames));
        ZEPAudioTimeStamp stamp;
        EXPECT_EQ(unit->render(nullptr, &stamp, 0, frames, buffer->audioBufferList()), 0);
        return *buffer;
    }
};
