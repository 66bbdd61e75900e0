#pragma once

#include "shared/ZEPAudioStream.h"
#include "shared/ZEPError.h"

#include <memory>

class ZEPAudioProcessor;

// Code 2: no source is enabled.
ZEP_DECLARE_ERROR(StreamError)

/*
    The application's one processing graph, built from the application
    resource "Stream": the enabled sources merged into one buffer, the
    meters' processors chained in the order of the meters list, then the
    output device. Main thread.
*/
class Stream : public ZEPAudioStream
{
public:
    QString className() const override { return QStringLiteral("Stream"); }

    // A new stream, which becomes the shared one; null with the error when
    // its description cannot be built.
    static std::shared_ptr<Stream> make(ZEPErrorRef *error = nullptr);
    // The stream made last; null when none was made or it failed.
    static Stream *sharedInstance() noexcept;

    // The processors "player" and "conductor"; null when absent.
    ZEPAudioProcessor *player() const;
    ZEPAudioProcessor *conductor() const;
};
