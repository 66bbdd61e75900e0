// Fuzz target for the network source's settings as the defaults file holds
// them (any property list): the test binary runs it over deterministic
// random inputs; a libFuzzer build links it with the application's object
// library and -DZEP_LIBFUZZER.
#include "foundation/archives/ZEPPropertyList.h"
#include "fuzz/ZEPFuzzEntry.h"
#include "graph/ZEPAudioProcessor.h"
#include "stream/NetworkAudioGenerator.h"
#include "stream/NetworkSourceSettings.h"

#include <cstdint>
#include <cstdlib>

// Restores one input into a new source: whatever it holds, the source ends
// with a configuration it takes again as it is, and a value is told as
// refused only when the source kept its own in its place.
int NetworkSourceSettingsFuzzOneInput(const std::uint8_t *data, std::size_t size)
{
    const QVariant stored =
        ZEPPropertyList::read(QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size)));
    const auto source = ZEPAudioProcessor::make<NetworkAudioGenerator>();
    if (!source)
        std::abort();
    const QStringList refused = NetworkSourceSettings::restoreInto(*source, stored);
    const QVariantMap configuration = source->settings().value(QStringLiteral("configuration")).toMap();
    if (!source->setSettings({{QStringLiteral("configuration"), configuration}}))
        std::abort();
    const qint64 port = configuration.value(QStringLiteral("port")).toLongLong();
    if (port < 0 || port > 65535 || configuration.size() != 7)
        std::abort();
    if (stored.isValid() && !ZEPPlist::isDictionary(stored) && refused.size() != 1)
        std::abort();
    return 0;
}

ZEP_LIBFUZZER_ENTRY(NetworkSourceSettingsFuzzOneInput)
