#pragma once

#include "arrangement/ZEPAudioArrangement.h"
#include "files/playback/ZEPPrefetchingAudioGenerator.h"

#include <atomic>
#include <memory>

ZEP_DECLARE_ERROR_WITH_CODES(ZEPAudioFileArrangerAudioGeneratorError, ChannelCountMismatch = 1, SampleRateMismatch = 2)

/*
    Plays an arrangement into the graph: output channel i carries channel
    i of the arrangement. In real time it plays from the three prefetched
    buffers of ZEPPrefetchingAudioGenerator (`playbackBufferLength`
    seconds each, 1 s unless set), which the shared disk thread fills by
    mixing the channels (file assets are read from the disk there); offline
    it mixes the channels directly. The end of playback is the
    arrangement's end, which the model keeps current for the render.

    The arrangement's asset controller is the client's to set on the
    arrangement, also after `setSettings` replaced its contents. Every
    channel's audio must have the output's sample rate: initialisation
    refuses another rate.

        generator->arrangement()->setAssetController(&assets);
        stream->initialize(&error); stream->start(&error);
        generator->prepareForPlaybackFromLocation(2.0);

    Threads: `setArrangement` and `setPlaybackBufferLength` while the graph
    is not initialised; the arrangement itself is edited on its editing
    thread at any time (loads take its locks; the render takes none).
*/
class ZEPAudioArrangementAudioGenerator : public ZEPPrefetchingAudioGenerator
{
    ZEP_PROCESSOR_CLASS(ZEPAudioArrangementAudioGenerator)

public:
    struct Key
    {
        static inline const QString arrangement = QStringLiteral("arrangement");
    };

    ZEPAudioArrangementAudioGenerator();
    ~ZEPAudioArrangementAudioGenerator() override;

    const std::shared_ptr<ZEPAudioArrangement> &arrangement() const noexcept { return arrangement_; }
    void setArrangement(std::shared_ptr<ZEPAudioArrangement> arrangement);
    double playbackBufferLength() const noexcept { return playbackBufferLength_; }
    void setPlaybackBufferLength(double seconds) noexcept { playbackBufferLength_ = seconds; }

    // Fails with ChannelCountMismatch when the arrangement's channels are
    // not the output's (an arrangement without channels included), and
    // with SampleRateMismatch when a channel's audio has another rate.
    [[nodiscard]] bool initializeForRender(ZEPErrorRef *error = nullptr) override;

    // Seconds at the output's rate, truncated; a position before 0 is 0.
    void prepareForPlaybackFromLocation(double seconds);

    // The base settings and the arrangement's stored form under
    // "arrangement".
    QVariantMap settings() const override;
    [[nodiscard]] bool setSettings(const QVariantMap &settings, ZEPErrorRef *error = nullptr) override;

protected:
    void loadPlaybackBuffer(PlaybackBuffer &buffer) override;
    quint64 endFrame() const noexcept override;
    void renderOffline(ZEPAudioBufferList &buffer, const ZEPAudioStreamRenderInfo &info) override;
    ZEPConductorAudioProcessor *jumpConductor(const ZEPAudioStreamRenderInfo &info) const noexcept override;
    bool fadesInAfterRelayout() const noexcept override { return true; }

private:
    [[nodiscard]] bool refuse(ZEPAudioFileArrangerAudioGeneratorError::Code code, ZEPErrorRef *error) const;

    std::shared_ptr<ZEPAudioArrangement> arrangement_ = ZEPAudioArrangement::arrangement();
    double playbackBufferLength_ = 1.0;
    // The output's rate, set at initialisation for the render and loads.
    std::atomic<double> rate_{0.0};
};
