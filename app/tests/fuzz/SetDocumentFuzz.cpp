// Fuzz target for the set-document reader: the bytes as a document, and
// the meters made from its entries. The test binary runs it over seeds and
// deterministic random inputs; a libFuzzer build links it with the
// application's object library and -DZEP_LIBFUZZER.
#include "application/ApplicationDelegate.h"
#include "application/SetDocument.h"
#include "fuzz/ZEPFuzzEntry.h"
#include "meters/model/Meter.h"

#include <cstdint>
#include <cstdlib>

// Reads one input and checks that a document is either readable within
// its bounds or holds nothing, that every entry becomes a meter or is
// counted as left out, and that a left-out entry is always told.
int SetDocumentFuzzOneInput(const std::uint8_t *data, std::size_t size)
{
    const SetDocument document =
        SetDocument::fromData(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    const QString fileName = QStringLiteral("fuzz.2.set");
    if (!document.isReadable()) {
        if (!document.meters().isEmpty() || !document.openingProblem(fileName, 0, {}))
            std::abort();
        return 0;
    }
    if (document.meters().size() > SetDocument::maximumMeters)
        std::abort();
    SetDocument::Skips skips;
    const ApplicationDelegate::Meters meters = ApplicationDelegate::metersFromDictionaries(document.meters(), &skips);
    if (qsizetype(meters.size()) + skips.count != document.meters().size())
        std::abort();
    for (const auto &meter : meters)
        meter->properties();
    if (skips.count > 0 && !document.openingProblem(fileName, qsizetype(meters.size()), skips))
        std::abort();
    return 0;
}

ZEP_LIBFUZZER_ENTRY(SetDocumentFuzzOneInput)
