// Fuzz target for audio-unit preset files. The test binary runs it over
// deterministic inputs; with -DMIROVAN_FUZZ=ON it becomes a libFuzzer program.
#include "fuzz/ZEPFuzzEntry.h"
#include "units/APLAudioUnitPreset.h"

#include <cstdint>

// Reads one input as a preset's state; a state that is read is a
// dictionary of any content, which a unit checks before taking it.
int APLAudioUnitPresetFuzzOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    if (const std::optional<QVariantMap> state = APLAudioUnitPreset::stateFromData(bytes))
        (void)state->value(QStringLiteral("parameters")).toMap().size();
    return 0;
}

ZEP_LIBFUZZER_ENTRY(APLAudioUnitPresetFuzzOneInput)
