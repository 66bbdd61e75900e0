#pragma once

#include "foundation/observation/ZEPObservableList.h"
#include "foundation/system/ZEPClassRegistry.h"
#include "foundation/system/ZEPError.h"
#include "meters/model/MeterCompanions.h"
#include "meters/model/MeterTrace.h"
#include "meters/model/MeterTracesLock.h"

#include <QList>
#include <QSizeF>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

class MeterProcessor;
class ZEPAudioBufferList;

// Why a meter could not be made or set; the strings tables key the reasons
// by number.
ZEP_DECLARE_ERROR_WITH_CODES(MeterError, NoWindowController = 3, PropertiesOfAnotherClass = 4, UnknownMeterClass = 5)

/*
    The base of every meter: a family derives "<Family>Meter" (with
    "<Family>MeterTrace" for its traces) and replaces the operations it
    needs. A meter owns its traces and its graph node (MeterProcessor, or
    the registered "<Class>Processor"), hands every merged buffer to its
    enabled traces on the render thread, and stores itself as a property
    dictionary (reading the keys of older documents too).

    Made by class name (`meterWithClassName`, registered with
    REGISTER_METER(Class); the class body declares METER_CLASS(Class)),
    then configured with `setProperties`.

    Threads: everything on the main thread except `analyze` (render
    thread). The render thread holds `tracesLock` for a whole analysis
    pass, but never waits for it: a block that finds it held is skipped
    and counted (`skippedBlocks`), since a main thread descheduled while
    it holds the lock must not stall the audio. List changes hold it only
    around the change itself and announce "traces" after releasing it.
    The clear command holds it while it sends `clear` to every trace.
    `running` is read without a lock.

    Ownership: every meter made here is released through a deleter that
    tears its window companions down first, while the derived meter they
    observe is still whole.
*/
class Meter : public ZEPObservable
{
public:
    using Traces = std::vector<std::shared_ptr<MeterTrace>>;

    // The stored and observed keys (older documents' keys after them).
    struct Key
    {
        static inline const QString className = QStringLiteral("class");
        static inline const QString name = QStringLiteral("name");
        static inline const QString frame = QStringLiteral("frame");
        static inline const QString isTitleBarHidden = QStringLiteral("isTitleBarHidden");
        static inline const QString traces = QStringLiteral("traces");
        static inline const QString running = QStringLiteral("running");

        static inline const QString legacyClassName = QStringLiteral("Class");
        static inline const QString legacyName = QStringLiteral("Window Title");
        static inline const QString legacyTitleBarVisible = QStringLiteral("Title Bar Visible");
        static inline const QString legacyOrigin = QStringLiteral("Origin");
        static inline const QString legacySize = QStringLiteral("Size");
        static inline const QString legacyTraces = QStringLiteral("Traces");
    };

    Meter() { announceOnMainThreadOnly(); }
    ~Meter() override;
    Meter(const Meter &) = delete;
    Meter &operator=(const Meter &) = delete;

    virtual QString className() const { return QStringLiteral("Meter"); }

    // A new meter of the registered class, constructed with `init`. Null
    // for an unknown name (code 5) or with the construction's error.
    [[nodiscard]] static std::shared_ptr<Meter> meterWithClassName(const QString &className,
                                                                   ZEPErrorRef *error = nullptr);
    template <class T>
    static std::shared_ptr<T> make(ZEPErrorRef *error = nullptr)
    {
        auto meter = tearingDownCompanionsFirst(std::make_shared<T>());
        if (!meter->init(error))
            return nullptr;
        return meter;
    }

    // Construction: name, processor, window companions. False with the
    // processor's error, or code 3 when the window controller cannot be made.
    [[nodiscard]] virtual bool init(ZEPErrorRef *error = nullptr);

    // Stores the rate and the largest block and prepares every trace for
    // them (MeterTrace::prepareForSampleRate: a trace already prepared for
    // both keeps what it measured); false at the first trace that fails
    // (with its error). Main thread, while the render thread cannot reach
    // the traces (graph stopped, or the meter's processor not linked).
    [[nodiscard]] virtual bool initializeForSampleRate(double sampleRate, quint64 maxFrames,
                                                       ZEPErrorRef *error = nullptr);
    // Analyses the buffer with every enabled trace, in order, under the
    // traces lock; nothing while paused, nothing (and one more skipped
    // block) while another thread holds the lock. Render thread; allocates
    // nothing, never waits.
    virtual void analyze(const ZEPAudioBufferList &buffer) noexcept;
    // Blocks that `analyze` dropped because the traces lock was held (any
    // thread; for tests and diagnostics).
    quint64 skippedBlocks() const noexcept { return skippedBlocks_.load(std::memory_order_relaxed); }
    // The graph is taken down for a rebuild: the traces stay prepared, so
    // the next build at the same rate and block size finds their
    // measurements running. Always true here.
    [[nodiscard]] virtual bool uninitialize(ZEPErrorRef *error = nullptr);
    // Releases every trace (their measurements are forgotten); false at
    // the first failure. The meter has left the graph. Main thread.
    [[nodiscard]] bool releaseTraces(ZEPErrorRef *error = nullptr);

    // The trace list (main thread reads it without the lock).
    quint64 countOfTraces() const noexcept { return traces_.count(); }
    const Traces &traces() const noexcept { return traces_.elements(); }
    // Null for an index beyond the list.
    std::shared_ptr<MeterTrace> objectInTracesAtIndex(quint64 index) const { return traces_.at(index); }
    Traces tracesAtIndexes(const QList<quint64> &indexes) const { return traces_.atIndexes(indexes); }
    // -1 when the trace is not in the list.
    qint64 indexOfObjectInTraces(const MeterTrace *trace) const noexcept { return traces_.indexOf(trace); }
    // Inserting sets each trace's meter; removing clears it. Indexes are
    // ascending positions (after the insertion, before the removal); a
    // call with an index out of range or mismatched counts changes nothing.
    void insertObject(const std::shared_ptr<MeterTrace> &trace, quint64 index) { insertTraces({trace}, {index}); }
    void insertTraces(const Traces &traces, const QList<quint64> &indexes);
    void removeObjectFromTracesAtIndex(quint64 index) { removeTracesAtIndexes({index}); }
    void removeTracesAtIndexes(const QList<quint64> &indexes);
    // Whether an enabled trace measures an available bundle of the source
    // `deviceUID` (an input device's UID, "network" or "player"). Main
    // thread.
    bool measuresSource(const QString &deviceUID) const;

    // Stored form: the processor's settings, then "class", "name", "frame",
    // "isTitleBarHidden", "traces".
    virtual QVariantMap properties() const;
    // Restores the stored form (and older keys). False with code 4 when the
    // dictionary names another class (nothing changes), or with the
    // processor's error.
    [[nodiscard]] virtual bool setProperties(const QVariantMap &properties, ZEPErrorRef *error = nullptr);

    bool isRunning() const noexcept { return running_.load(std::memory_order_relaxed); }
    void setRunning(bool running);

    MeterProcessor *processor() const noexcept { return processor_.get(); }
    std::shared_ptr<MeterProcessor> sharedProcessor() const noexcept { return processor_; }
    // The window side; null when no windowing layer is installed.
    MeterCompanions *companions() const noexcept { return companions_.get(); }

    const QString &name() const noexcept { return name_; }
    void setName(const QString &name);
    double sampleRate() const noexcept { return sampleRate_; }
    // The largest block of the last initialisation (0 before the first).
    quint64 maxFrames() const noexcept { return maxFrames_; }
    MeterTracesLock &tracesLock() const noexcept { return tracesLock_; }

    // The class named by a stored "class", or by an older "Class" (its
    // "QV" prefix dropped, "Meter" appended when missing); empty
    // when neither is a string.
    static QString storedClassName(const QVariantMap &properties);
    // The frame of an older document's "Origin" and "Size": with an aspect
    // ratio the height follows the width (plus the 23-point title bar) and
    // the top edge stays.
    static QRectF legacyFrame(QPointF origin, QSizeF size, QSizeF aspectRatio) noexcept;
    // The window size a stored form asks for (its "frame", else an older
    // "Size"); none when it names none that reads.
    static std::optional<QSizeF> storedWindowSize(const QVariantMap &properties);

protected:
    // One analysis pass over the traces, under the traces lock (render
    // thread): every enabled trace in list order. A family that orders its
    // traces otherwise replaces it.
    virtual void analyzeTraces(const ZEPAudioBufferList &buffer) noexcept;

private:
    // The same meter, owned so that its companions go before any of its
    // destructors runs (the companions observe the derived meter).
    template <class T>
    static std::shared_ptr<T> tearingDownCompanionsFirst(std::shared_ptr<T> meter)
    {
        T *raw = meter.get();
        return std::shared_ptr<T>(raw, [whole = std::move(meter)](T *released) mutable {
            static_cast<Meter *>(released)->companions_.reset();
            whole.reset();
        });
    }

    [[nodiscard]] bool createProcessor(ZEPErrorRef *error);
    void restoreWindow(const QVariantMap &properties);
    void replaceAllTraces(const QVariantMap &properties);

    mutable MeterTracesLock tracesLock_;
    ZEPObservableList<MeterTrace> traces_{*this, Key::traces};
    std::atomic<quint64> skippedBlocks_{0};
    double sampleRate_ = 44100;
    quint64 maxFrames_ = 0;
    std::atomic<bool> running_{true};
    std::shared_ptr<MeterProcessor> processor_;
    std::unique_ptr<MeterCompanions> companions_;
    QString name_;
};

using MeterRegistry = ZEPClassRegistry<Meter>;

#define METER_CLASS(Name)                                                                                              \
public:                                                                                                                \
    QString className() const override                                                                                 \
    {                                                                                                                  \
        return QStringLiteral(#Name);                                                                                  \
    }

#define REGISTER_METER(Name) ZEP_REGISTER_CLASS(Meter, Name)
