// Fuzz target for the resource-fork reader (bare forks and AppleDouble
// sidecars). The test binary runs it over deterministic inputs; the
// sanitizer stage builds it as a libFuzzer program (docs/FUZZING.md).
#include "files/bytes/ZEPResourceFork.h"
#include "fuzz/ZEPFuzzEntry.h"

#include <cstdint>
#include <cstdlib>

// Reads one input as a sidecar; the resources of a fork that reads hold
// no more bytes than the fork.
int ZEPResourceForkFuzzOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray sidecar = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const QByteArray fork = ZEPResourceFork::unwrappedFork(sidecar);
    if (fork.size() > sidecar.size())
        std::abort();
    const auto resources = ZEPResourceFork::parse(fork);
    if (!resources)
        return 0;
    qsizetype bytes = 0;
    for (const ZEPFileResource &resource : *resources)
        bytes += resource.data.size() + (resource.name ? resource.name->size() : 0);
    if (bytes > fork.size())
        std::abort();
    return 0;
}

ZEP_LIBFUZZER_ENTRY(ZEPResourceForkFuzzOneInput)
