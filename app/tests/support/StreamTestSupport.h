#pragma once

#include "support/OfflineHeads.h"

#include "graph/ZEPAudioStream.h"

#include <gtest/gtest.h>

// A stream built from `description`; null, and a test failure with the
// error's text, when it cannot be built.
inline std::shared_ptr<ZEPAudioStream> streamOrFailure(const QVariantMap &description)
{
    ZEPErrorRef error;
    auto stream = ZEPAudioStream::streamWithDescription(description, &error);
    if (!stream)
        ADD_FAILURE() << (error ? error->description().toStdString() : "no stream");
    return stream;
}

// The stream's render head, an OfflineRenderHead.
inline OfflineRenderHead &offlineHead(const ZEPAudioStream &stream)
{
    return static_cast<OfflineRenderHead &>(*stream.renderHeadProcessor());
}
