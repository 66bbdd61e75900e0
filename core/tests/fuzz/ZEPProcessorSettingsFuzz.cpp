// Fuzz target for the settings the processors read from documents: the
// dynamics processor, the DC remover, the FM synthesizer, the spectral
// equaliser (its resolution and bands of every kind) and the recorder
// (its names, format and encoding, which a recording would use), each given
// values made of the input's bytes (any float, NaN and infinities
// included), then initialised and rendered behind a sine. The test binary
// runs it over deterministic random inputs; the sanitizer stage builds it
// as a libFuzzer program (docs/FUZZING.md).
#include "fuzz/ZEPFuzzEntry.h"

#include "audio/ZEPAudioBufferList.h"
#include "audio/ZEPAudioStreamRenderInfo.h"
#include "files/writing/ZEPStreamWriterAudioProcessor.h"
#include "graph/ZEPAudioConnection.h"
#include "processors/ZEPDynamicsAudioProcessor.h"
#include "processors/ZEPFMSynthAudioGenerator.h"
#include "processors/ZEPRemoveDCAudioProcessor.h"
#include "processors/ZEPSpectralEQAudioProcessor.h"

#include <QVariantList>
#include <QVariantMap>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Hands out the input's bytes as floats and booleans; zeros once spent.
struct ProcessorSettingsFuzzBytes
{
    const std::uint8_t *data;
    std::size_t size;

    float number()
    {
        float value = 0;
        const std::size_t taken = std::min(size, sizeof value);
        std::memcpy(&value, data, taken);
        data += taken;
        size -= taken;
        return value;
    }
    bool flag() { return number() > 0; }
    qint64 integer()
    {
        std::int32_t value = 0;
        const float bits = number();
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    // Up to 15 bytes as Latin-1 text, its length from the first.
    QString text()
    {
        const std::size_t length = std::min<std::size_t>(size, size > 0 ? data[0] % 16 : 0);
        QString result = QString::fromLatin1(reinterpret_cast<const char *>(data), qsizetype(length));
        data += length;
        size -= length;
        return result;
    }
};

QVariantMap processorSettingsFuzzCarrier(ProcessorSettingsFuzzBytes &bytes)
{
    QVariantMap carrier;
    for (const char *key :
         {"tuning", "modulationIndex", "mix", "attack", "decay", "sustain", "release", "lfoFrequency", "lfoDepth"})
        carrier.insert(key, double(bytes.number()));
    return carrier;
}

// A resolution from the input's bytes (most of them refused), a quality
// and up to four bands, each of a kind the bytes name (or none), with
// every field a number from the bytes.
QVariantMap processorSettingsFuzzEqualiser(ProcessorSettingsFuzzBytes &bytes)
{
    static const char *const kinds[] = {"ZEPSpectralEQAudioProcessorBandLowpass",
                                        "ZEPSpectralEQAudioProcessorBandHighpass",
                                        "ZEPSpectralEQAudioProcessorBandBandpass",
                                        "ZEPSpectralEQAudioProcessorBandLowShelf",
                                        "ZEPSpectralEQAudioProcessorBandHighShelf",
                                        "ZEPSpectralEQAudioProcessorBand",
                                        "NoSuchBand"};
    std::int32_t resolution = 0;
    const float resolutionBits = bytes.number();
    std::memcpy(&resolution, &resolutionBits, sizeof resolution);
    QVariantMap settings{
        {"class", "ZEPSpectralEQAudioProcessor"}, {"resolution", resolution}, {"quality", double(bytes.number())}};
    QVariantList bands;
    for (int band = 0; band < 4 && bytes.size > 0; ++band) {
        QVariantMap stored{{"class", kinds[bytes.data[0] % 7]}, {"enabled", bytes.flag()}};
        for (const char *key : {"frequency", "slope", "scalar", "width", "spread"})
            stored.insert(key, double(bytes.number()));
        bands.append(stored);
    }
    settings.insert("bands", bands);
    return settings;
}

// The recorder's stored choices; they only take effect when a recording
// starts, so the recorder passes its input through meanwhile.
QVariantMap processorSettingsFuzzRecorder(ProcessorSettingsFuzzBytes &bytes)
{
    QVariantMap settings{{"class", "ZEPStreamWriterAudioProcessor"}};
    for (const char *key : {"baseDirectory", "baseFilename", "format"})
        settings.insert(key, bytes.text());
    for (const char *key : {"encoding", "audioDataByteOrder", "bitDepth", "bitrate"})
        settings.insert(key, bytes.integer());
    settings.insert("isFloatingPoint", bytes.flag());
    settings.insert("quality", double(bytes.number()));
    settings.insert("waveformClasses", QStringList{bytes.text(), bytes.text()});
    return settings;
}

QVariantMap processorSettingsFuzzSettings(int kind, ProcessorSettingsFuzzBytes &bytes)
{
    if (kind == 4)
        return processorSettingsFuzzRecorder(bytes);
    if (kind == 3)
        return processorSettingsFuzzEqualiser(bytes);
    if (kind == 0) {
        QVariantMap settings{{"class", "ZEPDynamicsAudioProcessor"}};
        for (const char *key : {"enabled", "compressionEnabled", "expansionEnabled"})
            settings.insert(key, bytes.flag());
        for (const char *key : {"inputScalar", "outputScalar", "compressionThreshold", "expansionThreshold",
                                "compressionSlope", "expansionSlope", "attackTime", "releaseTime"})
            settings.insert(key, double(bytes.number()));
        return settings;
    }
    if (kind == 1)
        return {{"class", "ZEPRemoveDCAudioProcessor"}, {"enabled", bytes.flag()}};
    QVariantMap settings{{"class", "ZEPFMSynthAudioGenerator"}};
    for (const char *key : {"distortion", "delayTime", "delayFeedback", "transpose"})
        settings.insert(key, double(bytes.number()));
    settings.insert("carriers", QVariantList{processorSettingsFuzzCarrier(bytes), processorSettingsFuzzCarrier(bytes)});
    return settings;
}

} // namespace

int ZEPProcessorSettingsFuzzOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const int kind = data[0] % 5;
    ProcessorSettingsFuzzBytes bytes{data + 1, size - 1};
    const QVariantMap settings = processorSettingsFuzzSettings(kind, bytes);
    const std::shared_ptr<ZEPAudioProcessor> processor = ZEPAudioProcessor::processorWithSettings(settings);
    if (!processor)
        std::abort(); // every value is read, never refused
    const std::shared_ptr<ZEPAudioProcessor> source = ZEPAudioProcessor::makeWithClassName("ZEPSineWaveAudioGenerator");
    ZEPAudioConnection feed, output;
    output.setSampleRate(48000);
    output.setNumberOfChannels(2);
    output.setMaxFrames(256);
    processor->outputBus()->setConnection(&output);
    if (ZEPAudioInputBus *input = processor->inputBus()) {
        feed.setInput(source->outputBus());
        feed.setOutput(input);
        source->outputBus()->setConnection(&feed);
        input->setConnection(&feed);
        feed.setActive(true);
    }
    if (!processor->initializeForRender() || !source->initializeForRender())
        std::abort();
    if (auto *dynamics = dynamic_cast<ZEPDynamicsAudioProcessor *>(processor.get()))
        dynamics->update();
    if (auto *equaliser = dynamic_cast<ZEPSpectralEQAudioProcessor *>(processor.get()))
        equaliser->update();
    if (auto *synth = dynamic_cast<ZEPFMSynthAudioGenerator *>(processor.get())) {
        const ZEPMusicalNote note(bytes.number(), bytes.number());
        synth->notesBegan({&note, 1});
    }
    const std::shared_ptr<ZEPAudioBufferList> buffer = ZEPAudioBufferList::create(2, 256);
    ZEPAudioStreamRenderInfo info;
    for (int block = 0; block < 3; ++block) {
        processor->render(*buffer, *processor->outputBus(), info);
        // Whatever its bands ask, the equaliser filters a sine into finite samples.
        if (kind == 3)
            for (quint64 ch = 0; ch < buffer->numberOfChannels(); ++ch)
                for (quint64 f = 0; f < buffer->frames(); ++f)
                    if (!std::isfinite(buffer->channel(ch)[f]))
                        std::abort();
    }
    (void)processor->uninitialize(); // always succeeds
    source->outputBus()->setConnection(nullptr);
    if (ZEPAudioInputBus *input = processor->inputBus())
        input->setConnection(nullptr);
    processor->outputBus()->setConnection(nullptr);
    return 0;
}

ZEP_LIBFUZZER_ENTRY(ZEPProcessorSettingsFuzzOneInput)
