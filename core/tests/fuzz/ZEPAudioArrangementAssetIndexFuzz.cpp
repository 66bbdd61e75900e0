// Fuzz target for asset folder indexes ("assets.plist"). The test binary
// runs it over deterministic inputs; with -DMIROVAN_FUZZ=ON it is a
// libFuzzer program (docs/FUZZING.md).
#include "arrangement/ZEPAudioArrangementAssetIndex.h"
#include "arrangement/ZEPAudioArrangementFileAsset.h"
#include "fuzz/ZEPFuzzEntry.h"

#include <cstdint>
#include <cstdlib>

// Every record that passes must name a plain file and a readable layout,
// and must write back and read again unchanged.
int ZEPAudioArrangementAssetIndexFuzzOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto records = ZEPAudioArrangementAssetIndex::recordsFromData(bytes);
    if (!records)
        return 0;
    for (const ZEPAudioArrangementAssetRecord &record : *records) {
        if (!ZEPAudioArrangementAssetIndex::isPlainFileName(record.key))
            std::abort();
        if (record.audio
            && !ZEPAudioArrangementFileAsset::isReadableLayout(record.sampleRate, record.bitDepth,
                                                               record.floatingPoint))
            std::abort();
    }
    const auto again =
        ZEPAudioArrangementAssetIndex::recordsFromData(ZEPAudioArrangementAssetIndex::dataWithRecords(*records));
    if (!again || *again != *records)
        std::abort();
    return 0;
}

ZEP_LIBFUZZER_ENTRY(ZEPAudioArrangementAssetIndexFuzzOneInput)
