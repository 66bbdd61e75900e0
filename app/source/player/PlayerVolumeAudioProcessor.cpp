/*
 * Keeps the fader's factor equal to the stored volume by observing one set of user defaults at a
 * time. It starts with the standard defaults and moves to the stream's once it joins a Stream; any
 * other stream leaves the defaults as they are.
 */
#include "player/PlayerVolumeAudioProcessor.h"

#include "stream/Stream.h"

ZEP_REGISTER_PROCESSOR(PlayerVolumeAudioProcessor)

PlayerVolumeAudioProcessor::~PlayerVolumeAudioProcessor()
{
    // The observer captures this object, so it must be gone before the object is.
    stopFollowing();
}

bool PlayerVolumeAudioProcessor::init(ZEPErrorRef *error)
{
    if (!ZEPFaderAudioProcessor::init(error))
        return false;
    follow(ZEPUserDefaults::standardUserDefaults());
    return true;
}

void PlayerVolumeAudioProcessor::setStream(ZEPAudioStream *stream) noexcept
{
    ZEPFaderAudioProcessor::setStream(stream);
    if (auto *applicationStream = dynamic_cast<Stream *>(stream))
        follow(applicationStream->userDefaults());
}

void PlayerVolumeAudioProcessor::follow(ZEPUserDefaults &defaults)
{
    if (&defaults == defaults_)
        return;
    stopFollowing();
    defaults_ = &defaults;
    // Takes the value already stored, so the factor is right before any change is reported.
    takeVolume();
    token_ = defaults.addObserver(volumeKey, [this](const QVariant &, const QVariant &) { takeVolume(); });
}

void PlayerVolumeAudioProcessor::takeVolume()
{
    // Defaults without the player's registration play at full volume.
    const QVariant volume = defaults_ ? defaults_->objectForKey(volumeKey) : QVariant();
    setScalar(volume.isValid() ? float(volume.toDouble()) : 1.0f);
}

void PlayerVolumeAudioProcessor::stopFollowing()
{
    if (defaults_)
        defaults_->removeObserver(token_);
    defaults_ = nullptr;
}
