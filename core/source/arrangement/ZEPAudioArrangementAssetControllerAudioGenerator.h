#pragma once

#include "arrangement/ZEPAudioArrangementAsset.h"
#include "audio/RenderSnapshot.h"
#include "graph/ZEPAudioGenerator.h"

#include <QString>

#include <cstddef>
#include <memory>
#include <vector>

class ZEPAudioArrangementAssetController;

// Why the generator refused to initialise; the strings tables key the
// reasons by number.
ZEP_DECLARE_ERROR_WITH_CODES(ZEPAudioArrangementAssetControllerAudioGeneratorError, NotMono = 1, RateMismatch = 2)

/*
    Plays one asset of an asset controller into a mono output, sample for
    sample at the graph's sample time, to audition a single recording
    without building an arrangement: the block at sample time t of F frames
    at output rate r is the asset over (t / r, F / r), silence where the
    asset has no frames. The transport's running flag is not consulted and
    no fades are applied.

    Initialisation fails for an output of more than one channel, and, when
    a key is set, for an asset whose rate is not the output's (an unknown
    key has rate 0); an empty key plays silence.

    Threads: configuration on the main thread. The asset is looked up when
    the controller or key is set and at initialisation, and handed to the
    render thread as a snapshot, so the render never looks into the
    controller and an asset deleted meanwhile stays alive until replaced.
    The render reads the asset itself, without prefetching: it allocates
    nothing (the bytes go through a scratch made at initialisation) and
    never waits for another reader of the asset, playing silence for that
    block instead. A file asset's read is a read of the disk on the render
    thread, fit for auditioning from a local disk.
*/
class ZEPAudioArrangementAssetControllerAudioGenerator : public ZEPAudioGenerator
{
    ZEP_PROCESSOR_CLASS(ZEPAudioArrangementAssetControllerAudioGenerator)

public:
    const std::shared_ptr<ZEPAudioArrangementAssetController> &assetController() const noexcept
    {
        return assetController_;
    }
    void setAssetController(std::shared_ptr<ZEPAudioArrangementAssetController> assetController);
    const QString &assetKey() const noexcept { return assetKey_; }
    void setAssetKey(const QString &assetKey);

    [[nodiscard]] bool initializeForRender(ZEPErrorRef *error = nullptr) override;
    [[nodiscard]] bool uninitialize(ZEPErrorRef *error = nullptr) override;
    void render(ZEPAudioBufferList &buffer, ZEPAudioOutputBus &bus, ZEPAudioStreamRenderInfo &info) override;

private:
    void publishAsset();

    std::shared_ptr<ZEPAudioArrangementAssetController> assetController_;
    QString assetKey_;
    RenderSnapshot<std::shared_ptr<ZEPAudioArrangementAsset>> asset_;
    std::vector<std::byte> scratch_;
    double sampleRate_ = 0.0;
};
