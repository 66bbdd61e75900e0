#pragma once

#include "arrangement/ZEPAudioArrangementAudioGenerator.h"
#include "support/ArrangementFixture.h"
#include "support/PrefetchingGeneratorFixture.h"

#include <gtest/gtest.h>

/*
    An arrangement playback generator at 1000 Hz with buffers of 100
    frames, playing the arrangement of an ArrangementFixture of two
    channels: channel 0 holds a ramp with fades, channel 1 a reversed,
    inverted and scaled stretch of it, so every frame tells where it came
    from.
*/
struct ArrangementPlaybackFixture : ArrangementFixture,
                                    PrefetchingGeneratorFixture<ZEPAudioArrangementAudioGenerator, 64>
{
    static constexpr double rate = 1000.0;

    ArrangementPlaybackFixture() : ArrangementFixture(2), PrefetchingGeneratorFixture(rate, 2)
    {
        ramp = addSignal(5000, rate, [](quint64 n) { return float(n + 1) / 8192.0f; });
        auto first = addEdit(ramp, 0.1, 0.6, 0.2);
        first->setStartFadeType("power");
        first->setStartFadeLength(0.05);
        first->setEndFadeLength(0.1);
        auto second = addEdit(ramp, 0.5, 0.3, 1.0);
        auto third = addEdit(ramp, 0.2, 0.7, 2.0, 1);
        third->setReversed(true);
        third->setPhaseInverted(true);
        third->setGain(0.5f);
        third->setEndFadeType("easeOut");
        third->setEndFadeLength(0.2);
        generator->setArrangement(arrangement);
        generator->setPlaybackBufferLength(0.1);
    }

    void initialize()
    {
        ZEPErrorRef error;
        ASSERT_TRUE(generator->initializeForRender(&error)) << error->description().toStdString();
    }

    QString ramp;
};
