#pragma once

#include "arrangement/ZEPAudioArrangement.h"
#include "arrangement/ZEPAudioArrangementAssetController.h"
#include "arrangement/ZEPAudioArrangementChannel.h"
#include "arrangement/ZEPAudioArrangementEdit.h"
#include "foundation/observation/ZEPUserDefaults.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

/*
    An arrangement of `channels` empty channels whose assets are memory
    audio in a controller, for the arrangement tests: signals are made
    sample by sample from a function of the frame index.
*/
struct ArrangementFixture
{
    explicit ArrangementFixture(quint64 channels = 1)
    {
        for (quint64 i = 0; i < channels; ++i)
            arrangement->insertObject(ZEPAudioArrangementChannel::channel(), i);
        arrangement->setAssetController(&assets);
    }

    ZEPAudioArrangementChannel &channel(quint64 index = 0) { return *arrangement->objectInChannelsAtIndex(index); }

    // A memory asset of `frames` samples f(0), f(1), ... at the rate.
    QString addSignal(quint64 frames, double rate, const std::function<float(quint64)> &sample)
    {
        std::vector<float> samples(frames);
        for (quint64 i = 0; i < frames; ++i)
            samples[i] = sample(i);
        QString key;
        assets.addAssetData(QByteArray(reinterpret_cast<const char *>(samples.data()), qsizetype(frames * 4)), rate,
                            &key);
        return key;
    }

    // A free edit of the asset with the times given (not snapped).
    static std::shared_ptr<ZEPAudioArrangementEdit> makeEdit(const QString &key, double location, double length,
                                                             double assetStart = 0.0)
    {
        auto edit = ZEPAudioArrangementEdit::edit();
        edit->setAssetKey(key);
        edit->setLocation(location);
        edit->setLength(length);
        edit->setAssetStart(assetStart);
        return edit;
    }

    // Appends an edit to a channel and hands it back.
    std::shared_ptr<ZEPAudioArrangementEdit> addEdit(const QString &key, double location, double length,
                                                     double assetStart = 0.0, quint64 channelIndex = 0)
    {
        auto edit = makeEdit(key, location, length, assetStart);
        channel(channelIndex).insertObject(edit, channel(channelIndex).countOfEdits());
        return edit;
    }

    // The channel's mix over the range at the rate, as a vector.
    std::vector<float> mix(_NSDoubleRange range, double rate, quint64 channelIndex = 0)
    {
        std::vector<float> out(quint64(std::llround(range.length * rate)));
        EXPECT_TRUE(channel(channelIndex).getAudio(out, range));
        return out;
    }

    ZEPAudioArrangementAssetController assets;
    std::shared_ptr<ZEPAudioArrangement> arrangement = ZEPAudioArrangement::arrangement();
};

// Sets the editing defaults for one test and puts them back after it.
struct AntiClickDefaults
{
    AntiClickDefaults(bool enabled, double length, const QString &type = QStringLiteral("linear"))
    {
        ZEPAudioArrangement::registerDefaults();
        set(enabled, length, type);
    }
    ~AntiClickDefaults()
    {
        ZEPUserDefaults &defaults = ZEPUserDefaults::standardUserDefaults();
        defaults.removeObjectForKey(ZEPAudioArrangement::DefaultsKey::editAntiClick);
        defaults.removeObjectForKey(ZEPAudioArrangement::DefaultsKey::editAntiClickFadeType);
        defaults.removeObjectForKey(ZEPAudioArrangement::DefaultsKey::editAntiClickFadeLength);
    }
    AntiClickDefaults(const AntiClickDefaults &) = delete;
    AntiClickDefaults &operator=(const AntiClickDefaults &) = delete;

    static void set(bool enabled, double length, const QString &type)
    {
        ZEPUserDefaults &defaults = ZEPUserDefaults::standardUserDefaults();
        EXPECT_TRUE(defaults.setObject(enabled, ZEPAudioArrangement::DefaultsKey::editAntiClick));
        EXPECT_TRUE(defaults.setObject(type, ZEPAudioArrangement::DefaultsKey::editAntiClickFadeType));
        EXPECT_TRUE(defaults.setObject(length, ZEPAudioArrangement::DefaultsKey::editAntiClickFadeLength));
    }
};
