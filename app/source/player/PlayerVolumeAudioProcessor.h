#pragma once

#include "foundation/observation/ZEPUserDefaults.h"
#include "graph/ZEPFaderAudioProcessor.h"

/*
    The player's volume in its signal chain: a fader whose factor is the
    user default "playerVolume" (linear, 0 to 1), followed as it changes
    wherever it is changed. The stream description names the class; the
    defaults are the stream's once the processor joins it, the standard
    ones before.
*/
class PlayerVolumeAudioProcessor : public ZEPFaderAudioProcessor
{
    ZEP_PROCESSOR_CLASS(PlayerVolumeAudioProcessor)

public:
    static inline const QString volumeKey = QStringLiteral("playerVolume");

    ~PlayerVolumeAudioProcessor() override;
    [[nodiscard]] bool init(ZEPErrorRef *error = nullptr) override;
    void setStream(ZEPAudioStream *stream) noexcept override;

private:
    void follow(ZEPUserDefaults &defaults);
    void takeVolume();
    void stopFollowing();

    ZEPUserDefaults *defaults_ = nullptr;
    ZEPUserDefaults::ObserverToken token_{};
};
