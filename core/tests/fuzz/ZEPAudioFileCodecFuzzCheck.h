#pragma once

#include "files/bytes/ZEPFileReader.h"
#include "files/formats/ZEPAudioFileContent.h"
#include "files/formats/ZEPAudioFileReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

// What the fuzz entries of the compressed formats check of one input
// parsed from memory by a format class: a parsed layout is one the formats
// read, and reads from the start, around the middle and over the end
// decode without fault (a header may claim far more frames than the
// bytes hold, so not every frame is read).
template <class Content>
int ZEPAudioFileCodecFuzzCheck(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    auto content = std::make_shared<Content>();
    if (!content->parseFromReader(ZEPFileReader::readerWithData(bytes)))
        return 0;
    if (!ZEPAudioFileContent::hasPlausibleLayout(content->numberOfChannels(), content->sampleRate()))
        std::abort();
    // A small cache takes the same refills as the full one, without
    // clearing a second of audio per read at a header's absurd rate.
    ZEPAudioFileReader reader(content, 64 * 1024);
    auto block = ZEPAudioBufferList::create(content->numberOfChannels(), 1031);
    if (!block)
        std::abort();
    const qint64 frames = qint64(content->frames());
    for (const qint64 first : {qint64(-5), qint64(1000), frames / 2, frames - 500, qint64(0), frames - 3}) {
        if (!block->setFrames(1031) || !reader.getAudio(*block, first))
            std::abort();
    }
    return 0;
}
