#pragma once

#include "files/bytes/ZEPFileReader.h"
#include "files/formats/ZEPAudioFilePCMContent.h"
#include "files/formats/ZEPAudioFileReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

// What every uncompressed format's fuzz entry checks of a content parsed
// from an input of `size` bytes: what parses describes only bytes the
// input holds, and every frame reads, through the read facade too.
inline void ZEPAudioFilePCMContentFuzzCheckParsed(const std::shared_ptr<ZEPAudioFilePCMContent> &content,
                                                  std::size_t size)
{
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
}

// The same for one input parsed from memory by a format class.
template <class Content>
int ZEPAudioFilePCMContentFuzzCheck(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    auto content = std::make_shared<Content>();
    if (content->parseFromReader(ZEPFileReader::readerWithData(bytes)))
        ZEPAudioFilePCMContentFuzzCheckParsed(content, size);
    return 0;
}
