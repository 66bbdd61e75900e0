#include "units/ZEPRTPMismatch.h"

#include "foundation/text/ZEPLocalizedString.h"

#include <optional>
#include <utility>

namespace {

constexpr quint32 mostStreamChannels = 64;

QString mismatchEncoding(quint32 bytesPerSample)
{
    return bytesPerSample == 2 ? QStringLiteral("L16") : QStringLiteral("L24");
}

QString mismatchChannels(quint32 channels)
{
    if (channels == 1)
        return ZEPLocalizedString(QStringLiteral("ZEPRTPMismatch_mono"));
    if (channels == 2)
        return ZEPLocalizedString(QStringLiteral("ZEPRTPMismatch_stereo"));
    return ZEPLocalizedString(QStringLiteral("ZEPRTPMismatch_channels")).arg(channels);
}

// "L24 stereo", "L16, 6 channels".
QString mismatchLayout(quint32 bytesPerSample, quint32 channels)
{
    const QString key =
        channels > 2 ? QStringLiteral("ZEPRTPMismatch_layoutMany") : QStringLiteral("ZEPRTPMismatch_layout");
    return ZEPLocalizedString(key).arg(mismatchEncoding(bytesPerSample), mismatchChannels(channels));
}

// The encoding and channel count that read a packet of `bytesPerFrame`
// bytes a frame: the other encoding with the same channels first, then the
// same encoding with other channels, then any.
std::optional<std::pair<quint32, quint32>> readingLayout(quint32 bytesPerFrame, quint32 bytesPerSample,
                                                         quint32 channels)
{
    std::optional<std::pair<quint32, quint32>> found;
    int foundRank = 3;
    for (const quint32 bytes : {2u, 3u}) {
        if (bytesPerFrame % bytes != 0 || bytesPerFrame / bytes == 0 || bytesPerFrame / bytes > mostStreamChannels)
            continue;
        const quint32 count = bytesPerFrame / bytes;
        const int rank = count == channels ? 0 : bytes == bytesPerSample ? 1 : 2;
        if (rank < foundRank) {
            found = {bytes, count};
            foundRank = rank;
        }
    }
    return found;
}

} // namespace

QString ZEPRTPMismatch::text() const
{
    if (stepFrames == 0 || bytesPerSample == 0 || channels == 0)
        return {};
    const quint32 frameBytes = quint32(bytesPerSample) * channels;
    const QString read = mismatchLayout(bytesPerSample, channels);
    const QString arrives =
        payloadLength % frameBytes == 0
            ? ZEPLocalizedString(QStringLiteral("ZEPRTPMismatch_whole"))
                  .arg(stepFrames)
                  .arg(payloadLength / frameBytes)
                  .arg(read)
            : ZEPLocalizedString(QStringLiteral("ZEPRTPMismatch_partial")).arg(stepFrames).arg(payloadLength).arg(read);
    const auto reading = payloadLength % stepFrames == 0
                             ? readingLayout(payloadLength / stepFrames, bytesPerSample, channels)
                             : std::nullopt;
    if (!reading)
        return ZEPLocalizedString(QStringLiteral("ZEPRTPMismatch_noReading")).arg(arrives);
    const auto [bytes, count] = *reading;
    const QString choice = count == channels         ? mismatchEncoding(bytes)
                           : bytes == bytesPerSample ? mismatchChannels(count)
                                                     : mismatchLayout(bytes, count);
    return ZEPLocalizedString(QStringLiteral("ZEPRTPMismatch_reading")).arg(arrives, choice);
}
