// Fuzz target for the stored form of arrangements (their channels and
// edits, as documents and generator settings hold them): the bytes are a
// property list; its dictionary is loaded into an arrangement whose edits
// then all play one memory asset, and the arrangement is mixed, drawn,
// edited and copied. Whatever the times, classes and fade names say,
// nothing may write outside a buffer or produce a sample that is no
// number. The test binary runs it over deterministic random inputs; the
// sanitizer stage builds it as a libFuzzer program (docs/FUZZING.md).
#include "fuzz/ZEPFuzzEntry.h"

#include "arrangement/ZEPAudioArrangement.h"
#include "arrangement/ZEPAudioArrangementAssetController.h"
#include "foundation/archives/ZEPPropertyList.h"

#include <QByteArray>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

constexpr quint64 arrangementFuzzFrames = 256;

// The key of the one asset every edit plays.
QString &assetKey()
{
    static QString key;
    return key;
}

// Mixes a stretch of every channel into a guarded buffer; aborts on a
// write past it or a sample that is no number.
void arrangementFuzzMix(ZEPAudioArrangement &arrangement, _NSDoubleRange range)
{
    for (const auto &channel : arrangement.channels()) {
        std::vector<float> guarded(arrangementFuzzFrames + 8, 5.0f);
        if (!channel->getAudio(std::span<float>(guarded.data(), arrangementFuzzFrames), range))
            std::abort(); // edits never fail
        for (quint64 i = 0; i < guarded.size(); ++i)
            if ((i >= arrangementFuzzFrames && guarded[i] != 5.0f) || std::isnan(guarded[i]))
                std::abort();
        std::vector<float> values(64);
        channel->getWaveform(values.data(), values.size(), range, QStringLiteral("ZEPMinMaxWaveform"), true);
    }
}

} // namespace

int ZEPAudioArrangementFuzzOneInput(const std::uint8_t *data, std::size_t size)
{
    const QVariant stored =
        ZEPPropertyList::read(QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (stored.typeId() != QMetaType::QVariantMap)
        return 0;
    static ZEPAudioArrangementAssetController *const assets = [] {
        auto *made = new ZEPAudioArrangementAssetController; // for every input
        std::vector<float> samples(4000);
        for (quint64 i = 0; i < samples.size(); ++i)
            samples[i] = std::sin(float(i) * 0.05f);
        made->addAssetData(QByteArray(reinterpret_cast<const char *>(samples.data()), qsizetype(samples.size() * 4)),
                           1000.0, &assetKey());
        return made;
    }();
    auto arrangement = ZEPAudioArrangement::arrangement();
    arrangement->setAssetController(assets);
    arrangement->setProperties(stored.toMap());
    for (const auto &edit : arrangement->edits())
        edit->setAssetKey(assetKey());
    const _NSDoubleRange whole = arrangement->range();
    for (const _NSDoubleRange range : {_NSDoubleRange{0.0, 0.256}, _NSDoubleRange{whole.location, 0.256},
                                       _NSDoubleRange{whole.location + whole.length - 0.1, 0.256}})
        arrangementFuzzMix(*arrangement, range);
    for (const auto &channel : arrangement->channels()) {
        (void)channel->editsForRange({whole.location, whole.length / 2});
        channel->spliceAtLocation(whole.location + whole.length / 3);
        channel->insertRange({whole.location + whole.length / 4, 0.01});
        channel->removeRange({whole.location + whole.length / 5, 0.02});
        channel->deleteRange({whole.location, 0.005});
        channel->deleteEditsAtIndexes({0, 3});
    }
    arrangementFuzzMix(*arrangement, {whole.location, 0.256});
    // Searches skip what no edit sounds: wherever the edits lie, they
    // read only the blocks near the asset's few seconds.
    for (const auto &channel : arrangement->channels()) {
        for (const double time : {0.0, whole.location + whole.length / 2, whole.location + whole.length + 1.0}) {
            (void)channel->locationOfZeroCrossingBefore(time);
            (void)channel->locationOfZeroCrossingAfter(time);
            (void)channel->locationOfThresholdCrossingBefore(0.5f, time);
            (void)channel->locationOfThresholdCrossingAfter(0.5f, time);
            for (const char *method : {"magnitude", "energy", "energyBands"})
                (void)channel->locationOfNextDetectedBeatUsing(QLatin1String(method), 0.5f, time);
        }
    }
    // A copy goes through the stored form once more.
    if (arrangement->copy()->countOfChannels() != arrangement->countOfChannels())
        std::abort();
    return 0;
}

ZEP_LIBFUZZER_ENTRY(ZEPAudioArrangementFuzzOneInput)
