#include "support/FuzzInputs.h"

#include "graph/ZEPAudioProcessor.h"

#include <gtest/gtest.h>

int ZEPProcessorSettingsFuzzOneInput(const std::uint8_t *data, std::size_t size);

// Every processor of the layer is made by its class name, as a stream
// description names it.
TEST(ZEPProcessors, MadeByClassName)
{
    for (const char *name :
         {"ZEPLUMeterAudioProcessor", "ZEPDynamicsAudioProcessor", "ZEPRemoveDCAudioProcessor",
          "ZEPSineWaveAudioGenerator", "ZEPSineWaveSynthAudioGenerator", "ZEPFMSynthAudioGenerator",
          "ZEPPinkNoiseAudioGenerator", "ZEPSpectralEQAudioProcessor", "ZEPPitchDetectorAudioProcessor"}) {
        const auto processor = ZEPAudioProcessor::processorWithSettings({{"class", name}});
        ASSERT_TRUE(processor) << name;
        EXPECT_EQ(processor->className(), QString::fromLatin1(name));
    }
}

// The settings fuzz target over seeds of each kind and their mutations.
TEST(ZEPProcessors, SettingsFuzzTarget)
{
    const QList<QByteArray> seeds{QByteArray(40, '\0'),
                                  QByteArray(1, '\1') + QByteArray(4, '\x40'),
                                  QByteArray(1, '\2') + QByteArray(120, '\x3f'),
                                  QByteArray::fromHex("00000080ff0000803f0000c07f"),
                                  QByteArray(1, '\3') + QByteArray::fromHex("0a000000") + QByteArray(160, '\x41'),
                                  QByteArray(1, '\4') + "\x05take1\x02..\x0eWAVE Audio File" + QByteArray(40, '\x10')};
    FuzzInputs::run(seeds, 600, 42, ZEPProcessorSettingsFuzzOneInput);
}
