#pragma once

#include "arrangement/ZEPAudioArrangementChannel.h"
#include "foundation/data/ZEPRange.h"
#include "foundation/observation/ZEPObservable.h"
#include "foundation/observation/ZEPObservableList.h"
#include "foundation/system/ZEPError.h"

#include <QString>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <mutex>
#include <span>

class ZEPAudioArrangementAssetController;
class ZEPAudioBufferList;
class ZEPWaveformBuffer;

/*
    A multichannel, non-destructive edit list: channel i (an ordered list
    of edits) feeds output channel i of the arrangement playback generator.
    The audio lives in an asset controller that the arrangement names
    without owning; the overview is drawn with the named ZEPWaveform class.

    The arrangement registers the user defaults that editing reads:
    "ZEPAudioArrangement_editAntiClick" (anti-click fades at cuts, off),
    "..._fadeType" ("linear") and "..._fadeLength" (0.001 s).

    Threads: one editing thread changes the model. A loader thread mixes
    the channels (`getAudio`) under the arrangement's lock, which the
    channel list's changes take as well; the render thread reads only
    `endForRender`, which every change of the model keeps current.
*/
class ZEPAudioArrangement : public ZEPObservable
{
public:
    using Channel = ZEPAudioArrangementChannel;
    using Channels = std::vector<std::shared_ptr<Channel>>;

    struct Key
    {
        static inline const QString channels = QStringLiteral("channels");
        static inline const QString waveformClassName = QStringLiteral("waveformClassName");
        static inline const QString assetController = QStringLiteral("assetController");
    };
    struct DefaultsKey
    {
        static inline const QString editAntiClick = QStringLiteral("ZEPAudioArrangement_editAntiClick");
        static inline const QString editAntiClickFadeType =
            QStringLiteral("ZEPAudioArrangement_editAntiClick_fadeType");
        static inline const QString editAntiClickFadeLength =
            QStringLiteral("ZEPAudioArrangement_editAntiClick_fadeLength");
    };
    // Registers the editing defaults once; every arrangement does on creation.
    static void registerDefaults();

    template <class T = ZEPAudioArrangement>
    static std::shared_ptr<T> arrangement()
    {
        return std::make_shared<T>();
    }

    ZEPAudioArrangement();
    ~ZEPAudioArrangement() override;
    ZEPAudioArrangement(const ZEPAudioArrangement &) = delete;
    ZEPAudioArrangement &operator=(const ZEPAudioArrangement &) = delete;

    virtual QString className() const { return QStringLiteral("ZEPAudioArrangement"); }
    // The channel class a stored form builds whatever it names; empty here.
    virtual QString channelClassName() const { return {}; }

    quint64 countOfChannels() const noexcept { return channels_.count(); }
    const Channels &channels() const noexcept { return channels_.elements(); }
    std::shared_ptr<Channel> objectInChannelsAtIndex(quint64 index) const { return channels_.at(index); }
    Channels channelsAtIndexes(const QList<quint64> &indexes) const { return channels_.atIndexes(indexes); }
    qint64 indexOfObjectInChannels(const Channel &channel) const;
    QList<quint64> indexesOfObjectsInChannels(const Channels &channels) const;
    void insertObject(const std::shared_ptr<Channel> &channel, quint64 index);
    void insertChannels(const Channels &channels, const QList<quint64> &indexes);
    void removeChannelsAtIndexes(const QList<quint64> &indexes);

    // Over the channels of a length other than 0; {0, 0} when none.
    _NSDoubleRange range() const;
    // Every edit, channel by channel.
    std::vector<std::shared_ptr<ZEPAudioArrangementEdit>> edits() const;

    QString waveformClassName() const;
    void setWaveformClassName(const QString &name);
    ZEPAudioArrangementAssetController *assetController() const noexcept
    {
        return assetController_.load(std::memory_order_acquire);
    }
    // Not owned; must outlive its use by the arrangement.
    void setAssetController(ZEPAudioArrangementAssetController *controller);

    QVariantMap properties() const;
    // Stored channels are made only as registered channel classes.
    void setProperties(const QVariantMap &properties);
    std::shared_ptr<ZEPAudioArrangement> copy() const;
    bool isEqual(const ZEPAudioArrangement &other) const;
    QString description() const;

    // Positive and negative overview values of every channel; nothing when
    // the buffer's channel count is not the arrangement's.
    void getWaveform(ZEPWaveformBuffer &buffer, _NSDoubleRange range);
    // Mixes channel i over the range into the buffer's channel i, at most
    // `frames` frames (loader threads). False when a channel fails.
    [[nodiscard]] bool getAudio(ZEPAudioBufferList &buffer, quint64 frames, _NSDoubleRange range,
                                ZEPErrorRef *error = nullptr);

    // The end of the arrangement in seconds, kept current by every change
    // of the model; any thread, lock-free.
    double endForRender() const noexcept { return end_.load(std::memory_order_acquire); }
    // Recomputes the end (the editing thread, after a change).
    void rangeChanged();

    // Asset access through the controller; 0, false or nothing without one.
    double sampleRateOfAsset(const QString &key) const;
    double lengthOfAsset(const QString &key) const;
    [[nodiscard]] bool readAsset(std::span<float> buffer, _NSDoubleRange range, const QString &key,
                                 ZEPErrorRef *error = nullptr) const;
    void readAssetWaveform(float *values, quint64 count, _NSDoubleRange range, const QString &key,
                           const QString &waveformClassName, bool positive) const;

private:
    mutable std::mutex lock_;
    ZEPObservableList<Channel> channels_{*this, Key::channels};
    QString waveformClassName_;
    std::atomic<ZEPAudioArrangementAssetController *> assetController_{nullptr};
    std::atomic<double> end_{0.0};
};
