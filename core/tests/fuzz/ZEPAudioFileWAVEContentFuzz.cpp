// Fuzz target for the WAVE reader: chunk scanning, the format header, the
// label and metadata chunks, and reading the samples. The test binary runs
// it over deterministic inputs; the sanitizer stage builds it as a
// libFuzzer program (docs/FUZZING.md).
#include "files/ZEPAudioFileReader.h"
#include "files/ZEPAudioFileWAVEContent.h"
#include "files/ZEPFileReader.h"
#include "fuzz/ZEPFuzzEntry.h"

#include <cstdint>
#include <cstdlib>

// Parses one input from memory; what parses must describe only bytes the
// input holds, and every frame must read, through the read facade too.
int ZEPAudioFileWAVEContentFuzzOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    auto content = std::make_shared<ZEPAudioFileWAVEContent>();
    if (!content->parseFromReader(ZEPFileReader::readerWithData(bytes)))
        return 0;
    if (!ZEPAudioFileContent::hasPlausibleLayout(content->numberOfChannels(), content->sampleRate())
        || content->audioDataPosition() + content->audioDataLength() > size
        || content->frames() * content->bytesPerFrame() > content->audioDataLength()
        || quint64(content->labels().size()) > size)
        std::abort();
    ZEPAudioFileReader reader(content);
    auto block = ZEPAudioBufferList::create(content->numberOfChannels(), 61);
    if (!block)
        std::abort();
    for (qint64 frame = -7; frame < qint64(content->frames()) + 7; frame += 61) {
        if (!block->setFrames(61) || !reader.getAudio(*block, frame))
            std::abort();
    }
    return 0;
}

ZEP_LIBFUZZER_ENTRY(ZEPAudioFileWAVEContentFuzzOneInput)
