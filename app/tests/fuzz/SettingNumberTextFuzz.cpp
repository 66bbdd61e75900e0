// Fuzz target for the text a settings number field reads (typed or pasted).
// The test binary runs it over deterministic random inputs; a libFuzzer
// build links it with the application's object library and -DZEP_LIBFUZZER.
#include "fuzz/ZEPFuzzEntry.h"
#include "ui/settings/ZEPSettingNumberText.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

// Reads one input as UTF-8 text; an accepted number is finite and reads
// back as itself from the text shown for it.
int SettingNumberTextFuzzOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<double> number = ZEPSettingNumberText::parse(text);
    if (!number)
        return 0;
    if (!std::isfinite(*number) || ZEPSettingNumberText::parse(ZEPSettingNumberText::format(*number, 17)) != number)
        std::abort();
    return 0;
}

ZEP_LIBFUZZER_ENTRY(SettingNumberTextFuzzOneInput)
