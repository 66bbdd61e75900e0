#include "Stream.h"

namespace {
Stream *sharedStream = nullptr;
}

std::shared_ptr<Stream> Stream::make(ZEPErrorRef *)
{
    auto stream = std::make_shared<Stream>();
    sharedStream = stream.get();
    return stream;
}

Stream *Stream::sharedInstance() noexcept
{
    return sharedStream;
}

ZEPAudioProcessor *Stream::player() const
{
    return processorWithIdentifier(QStringLiteral("player"));
}

ZEPAudioProcessor *Stream::conductor() const
{
    return processorWithIdentifier(QStringLiteral("conductor"));
}
