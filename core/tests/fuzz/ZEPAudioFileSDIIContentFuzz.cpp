// Fuzz target for the Sound Designer II reader: the resource fork, the
// resources that describe the samples and labels, and reading the samples.
// An input is the fork's length (4 bytes, big-endian), the fork, then the
// data part. The test binary runs it over deterministic inputs; the
// sanitizer stage builds it as a libFuzzer program (docs/FUZZING.md).
#include "files/formats/ZEPAudioFileSDIIContent.h"
#include "fuzz/ZEPAudioFilePCMContentFuzzCheck.h"
#include "fuzz/ZEPFuzzEntry.h"

#include <QtEndian>

#include <algorithm>

int ZEPAudioFileSDIIContentFuzzOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 4)
        return 0;
    const std::size_t forkLength = std::min<std::size_t>(qFromBigEndian<quint32>(data), size - 4);
    const auto fork = ZEPResourceFork::parse(
        QByteArray::fromRawData(reinterpret_cast<const char *>(data + 4), qsizetype(forkLength)));
    if (!fork)
        return 0;
    const std::size_t dataLength = size - 4 - forkLength;
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data + 4 + forkLength), qsizetype(dataLength));
    auto content = std::make_shared<ZEPAudioFileSDIIContent>();
    if (!content->parseWithResources(ZEPFileReader::readerWithData(bytes), *fork))
        return 0;
    ZEPAudioFilePCMContentFuzzCheckParsed(content, dataLength);
    return 0;
}

ZEP_LIBFUZZER_ENTRY(ZEPAudioFileSDIIContentFuzzOneInput)
