#pragma once

#include "arrangement/ZEPAudioArrangementEdit.h"
#include "foundation/observation/ZEPObservable.h"
#include "foundation/observation/ZEPObservableList.h"

#include <QList>
#include <QMetaType>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

class ZEPAudioArrangement;

/*
    One channel of an arrangement: an ordered list of edits (list order,
    not time order) that it mixes into output channel i of the playback
    generator, and the editing operations that cut, split and move them
    (ZEPAudioArrangementChannelEditing.cpp) and the searches over its mix
    (ZEPAudioArrangementChannelSearches.cpp).

    The channel's sample rate is that of the asset of its first edit,
    cached until the list becomes empty; every frame-based operation
    works at it. All edits of a channel are expected to share it; one that
    does not is still held within the buffers it writes.

    Threads: one editing thread changes the list and reads it without the
    lock; the list changes only under the channel's lock, which the mix
    (on a loader thread) holds throughout. Lock order: arrangement,
    channel, edit.
*/
class ZEPAudioArrangementChannel : public ZEPObservable
{
public:
    using Edit = ZEPAudioArrangementEdit;
    using Edits = std::vector<std::shared_ptr<Edit>>;

    struct Key
    {
        static inline const QString className = QStringLiteral("class");
        static inline const QString enabled = QStringLiteral("enabled");
        static inline const QString edits = QStringLiteral("edits");
    };

    template <class T = ZEPAudioArrangementChannel>
    static std::shared_ptr<T> channel()
    {
        return std::make_shared<T>();
    }
    // A channel of a class registered under this base; the base otherwise.
    static std::shared_ptr<ZEPAudioArrangementChannel> channelWithClassName(const QString &className);

    ZEPAudioArrangementChannel() = default;
    ~ZEPAudioArrangementChannel() override;
    ZEPAudioArrangementChannel(const ZEPAudioArrangementChannel &) = delete;
    ZEPAudioArrangementChannel &operator=(const ZEPAudioArrangementChannel &) = delete;

    virtual QString className() const { return QStringLiteral("ZEPAudioArrangementChannel"); }
    // The edit class a stored form builds whatever it names; empty here.
    virtual QString editClassName() const { return {}; }

    ZEPAudioArrangement *arrangement() const noexcept { return arrangement_.load(std::memory_order_acquire); }
    void setArrangement(ZEPAudioArrangement *arrangement) noexcept
    {
        arrangement_.store(arrangement, std::memory_order_release);
    }
    bool isEnabled() const noexcept { return enabled_.load(std::memory_order_relaxed); }
    void setEnabled(bool enabled);

    // The list, for the editing thread.
    quint64 countOfEdits() const noexcept { return edits_.count(); }
    const Edits &edits() const noexcept { return edits_.elements(); }
    std::shared_ptr<Edit> objectInEditsAtIndex(quint64 index) const { return edits_.at(index); }
    Edits editsAtIndexes(const QList<quint64> &indexes) const { return edits_.atIndexes(indexes); }
    // That very edit, else an equal one; -1 when none.
    qint64 indexOfObjectInEdits(const Edit &edit) const;
    QList<quint64> indexesOfObjectsInEdits(const Edits &edits) const;
    Edits editsWithPredicate(const std::function<bool(const Edit &)> &predicate) const;
    // Inserting attaches the edits to the channel, removing detaches them.
    void insertObject(const std::shared_ptr<Edit> &edit, quint64 index);
    void insertEdits(const Edits &edits, const QList<quint64> &indexes);
    void removeObjectFromEditsAtIndex(quint64 index);
    void removeEditsAtIndexes(const QList<quint64> &indexes);

    // {0, 0} without edits; else from the earliest start to the latest end
    // (taken together with 0).
    _NSDoubleRange range() const;
    // The cached rate, found from the first edit's asset while it is 0;
    // 0 again once the list is empty.
    double updateSampleRate();
    double sampleRate() const noexcept { return sampleRate_.load(std::memory_order_relaxed); }

    // Editing (the editing thread). Settings of anti-click fades come from
    // the user defaults the arrangement registers.
    double quantizedLocationForLocation(double location);
    Edits editsForRange(_NSDoubleRange range);
    void insertRange(_NSDoubleRange range);
    void removeRange(_NSDoubleRange range);
    void deleteRange(_NSDoubleRange range);
    void spliceAtLocation(double location);
    void deleteEditsAtIndexes(const QList<quint64> &indexes);

    // Searches over the mix, in seconds; 0 without edits.
    double locationOfZeroCrossingBefore(double time);
    double locationOfZeroCrossingAfter(double time);
    double locationOfThresholdCrossingBefore(float threshold, double time);
    double locationOfThresholdCrossingAfter(float threshold, double time);
    // "magnitude", "energy" or "energyBands"; 0 for another name.
    double locationOfNextDetectedBeatUsing(const QString &method, float sensitivity, double time);
    double locationOfNextDetectedBeatUsingMagnitude(float sensitivity, double time);
    double locationOfNextDetectedBeatUsingEnergy(float sensitivity, double time);
    double locationOfNextDetectedBeatUsingEnergyBands(float sensitivity, double time);

    QVariantMap properties() const;
    // Stored edits are made only as registered edit classes.
    void setProperties(const QVariantMap &properties);
    std::shared_ptr<ZEPAudioArrangementChannel> copy() const;
    bool isEqual(const ZEPAudioArrangementChannel &other) const;
    QString description() const;

    // The mix of the edits over the range (seconds) at the channel's rate,
    // written over the first round(range.length * rate) frames of the
    // buffer (at most its size). Takes the channel's lock. False only when
    // an edit fails.
    [[nodiscard]] bool getAudio(std::span<float> buffer, _NSDoubleRange range, ZEPErrorRef *error = nullptr);
    // The sum of the edits' overview values; zeros when disabled.
    void getWaveform(float *values, quint64 count, _NSDoubleRange range, const QString &waveformClassName,
                     bool positive);

    // Called by edits whose times changed.
    void editTimesChanged();

private:
    // The anti-click fades editing puts at its cuts.
    struct AntiClick
    {
        bool enabled = false;
        QString fadeType;
        double length = 0.0;
        double half = 0.0;
    };
    static AntiClick antiClickSettings();
    double end() const;
    void readBlock(std::vector<float> &block, double location, double seconds);
    // Reads the mix from `time` on in blocks of the crossing searches until
    // `find` names a frame of a block (-1 for none); the channel's end when
    // none does. Silence is skipped unless `find` may name a frame of it.
    double firstLocationFrom(double time, bool silenceMatches,
                             const std::function<qint64(const std::vector<float> &)> &find);
    void attach(const Edits &edits);

    mutable std::mutex lock_;
    ZEPObservableList<Edit> edits_{*this, Key::edits};
    std::atomic<bool> enabled_{true};
    std::atomic<double> sampleRate_{0.0};
    std::atomic<ZEPAudioArrangement *> arrangement_{nullptr};
};

Q_DECLARE_METATYPE(std::shared_ptr<ZEPAudioArrangementChannel>)
