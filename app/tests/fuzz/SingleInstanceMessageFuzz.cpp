// Fuzz target for the message a second start sends to the running copy.
// The test binary runs it over deterministic random inputs; a libFuzzer
// build links it with the application's object library and -DZEP_LIBFUZZER.
#include "application/SingleInstance.h"
#include "fuzz/ZEPFuzzEntry.h"

#include <cstdint>
#include <cstdlib>

// Reads one input and checks that an accepted message holds only absolute
// paths within the bounds, and is exactly what sending them gives.
int SingleInstanceMessageFuzzOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray message(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<QStringList> documents = SingleInstance::documentsInMessage(message);
    if (!documents)
        return 0;
    if (documents->size() > SingleInstance::maximumDocuments || SingleInstance::message(*documents) != message)
        std::abort();
    for (const QString &document : *documents)
        if (!document.startsWith(QLatin1Char('/')))
            std::abort();
    return 0;
}

ZEP_LIBFUZZER_ENTRY(SingleInstanceMessageFuzzOneInput)
