#pragma once

#include "foundation/data/ZEPRange.h"
#include "foundation/observation/ZEPObservable.h"
#include "foundation/system/ZEPError.h"

#include <QMetaType>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <mutex>

class ZEPAudioArrangementChannel;

/*
    One clip of an arrangement: it plays the region of an audio asset
    (named by its key in the arrangement's asset controller) that begins at
    `assetStart` and lasts `length`, placed at `location` on the time line
    (seconds), with a fade at each end, a gain, and optional phase
    inversion and reversal; a disabled edit renders nothing.

    While the edit sits in a channel of an arrangement whose controller
    knows its asset, the time setters snap to that asset's sample grid;
    a free edit (a copy, or one read from a stored form) keeps times as
    given. Fade types are names of ZEPAudioArrangementFadeTables; other
    names are refused.

    Threads: edited on one thread (the editing thread); the channel's mix
    renders it on a loader thread. Every field is stored under the edit's
    lock, which the render holds throughout, so the render sees either the
    old or the new value of each store and the getters may be called from
    any thread (never from inside the render).
*/
class ZEPAudioArrangementEdit : public ZEPObservable
{
public:
    struct Key
    {
        static inline const QString className = QStringLiteral("class");
        static inline const QString assetKey = QStringLiteral("assetKey");
        static inline const QString location = QStringLiteral("location");
        static inline const QString length = QStringLiteral("length");
        static inline const QString assetStart = QStringLiteral("assetStart");
        static inline const QString enabled = QStringLiteral("enabled");
        static inline const QString gain = QStringLiteral("gain");
        static inline const QString phaseInverted = QStringLiteral("phaseInverted");
        static inline const QString reversed = QStringLiteral("reversed");
        static inline const QString startFadeType = QStringLiteral("startFadeType");
        static inline const QString startFadeLength = QStringLiteral("startFadeLength");
        static inline const QString endFadeType = QStringLiteral("endFadeType");
        static inline const QString endFadeLength = QStringLiteral("endFadeLength");
    };

    // A new edit of class T with the defaults.
    template <class T = ZEPAudioArrangementEdit>
    static std::shared_ptr<T> edit()
    {
        return std::make_shared<T>();
    }
    // A new edit of a class registered under this base (ZEP_REGISTER_CLASS);
    // the base class for any other name.
    static std::shared_ptr<ZEPAudioArrangementEdit> editWithClassName(const QString &className);

    ZEPAudioArrangementEdit() = default;
    ~ZEPAudioArrangementEdit() override;
    ZEPAudioArrangementEdit(const ZEPAudioArrangementEdit &) = delete;
    ZEPAudioArrangementEdit &operator=(const ZEPAudioArrangementEdit &) = delete;

    virtual QString className() const { return QStringLiteral("ZEPAudioArrangementEdit"); }

    // The channel whose list holds the edit (not owned); set by the channel.
    ZEPAudioArrangementChannel *channel() const noexcept;
    void setChannel(ZEPAudioArrangementChannel *channel);

    QString assetKey() const;
    void setAssetKey(const QString &assetKey);
    double location() const;
    // NaN is ignored; snapped; before 0 is 0.
    void setLocation(double location);
    double length() const;
    // NaN is ignored; snapped; may be negative.
    void setLength(double length);
    double assetStart() const;
    // Snapped; may be negative.
    void setAssetStart(double assetStart);
    QString startFadeType() const;
    // Names that are not fade tables are refused.
    void setStartFadeType(const QString &type);
    double startFadeLength() const;
    // Snapped; before 0 is 0.
    void setStartFadeLength(double length);
    QString endFadeType() const;
    void setEndFadeType(const QString &type);
    double endFadeLength() const;
    void setEndFadeLength(double length);
    bool isEnabled() const;
    void setEnabled(bool enabled);
    float gain() const;
    void setGain(float gain);
    bool isPhaseInverted() const;
    void setPhaseInverted(bool inverted);
    bool isReversed() const;
    void setReversed(bool reversed);

    double start() const { return location(); }
    double end() const;
    // Moves the start (not before 0) and keeps the end.
    void setStart(double start);
    void setEnd(double end);

    // Whether the edit overlaps the range; touching ranges do not.
    bool intersectsRange(_NSDoubleRange range) const;
    // The part of the edit where its asset has frames to play, in the
    // channel's time; empty when it is disabled or its asset unknown.
    _NSDoubleRange soundingRange() const;

    // The sample rate of the edit's asset through channel, arrangement and
    // controller; 0 when a link is missing.
    double assetSampleRate() const;

    // The stored form. Reading takes each present key of the right type
    // through its setter; times that are not finite or lie beyond
    // ZEPAudioArrangementFrames::largestTime are ignored.
    QVariantMap properties() const;
    void setProperties(const QVariantMap &properties);
    // A free edit of the same class with the same stored form.
    std::shared_ptr<ZEPAudioArrangementEdit> copy() const;
    // Same class family and equal fields (the channel is not compared).
    bool isEqual(const ZEPAudioArrangementEdit &other) const;
    QString description() const;

    // Writes the edit's audio over the range (seconds) into the frames of
    // `buffer` it covers: frame 0 is the range's start at the asset's rate,
    // and nothing is written at or beyond `capacity` frames. Takes the
    // edit's lock. Always true: a failed asset read leaves the frames as
    // they were.
    [[nodiscard]] bool getAudio(float *buffer, quint64 capacity, _NSDoubleRange range, ZEPErrorRef *error = nullptr);
    // Writes the edit's overview values into the values of `values` (count
    // spread evenly over the range) that it covers.
    void getWaveform(float *values, quint64 count, _NSDoubleRange range, const QString &waveformClassName,
                     bool positive);

private:
    struct Fields
    {
        QString assetKey;
        double location = 0.0;
        double length = 0.0;
        double assetStart = 0.0;
        QString startFadeType = QStringLiteral("linear");
        double startFadeLength = 0.0;
        QString endFadeType = QStringLiteral("linear");
        double endFadeLength = 0.0;
        bool enabled = true;
        float gain = 1.0f;
        bool phaseInverted = false;
        bool reversed = false;
    };
    Fields fields() const;
    template <class T>
    void store(T Fields::*field, T value, const QString &key);
    void storeTime(double Fields::*field, double value, const QString &key);
    void applyFades(float *buffer, quint64 frames, _NSDoubleRange range, double rate) const;
    void applyWaveformFades(float *values, quint64 count, _NSDoubleRange range, double rate) const;

    mutable std::mutex lock_;
    Fields fields_;
    std::atomic<ZEPAudioArrangementChannel *> channel_{nullptr};
};

Q_DECLARE_METATYPE(std::shared_ptr<ZEPAudioArrangementEdit>)
