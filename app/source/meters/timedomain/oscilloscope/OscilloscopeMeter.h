#pragma once

#include "meters/layers/base/TraceAppearance.h"
#include "meters/model/Meter.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <atomic>
#include <limits>
#include <memory>

class OscilloscopeMeterTrace;

/*
    The oscilloscope: OscilloscopeMeterTraces drawn overlaid or in lanes
    of their own, with the settings they share (grid of "time",
    "frequency" or "none", label and ruler sizes, zooms) and the trigger
    (on or off, threshold as a linear sample value, slope). `width`, the
    frames one window shows, is set by the view and not stored.

    The sync master is the first trace whose flag is set; each block it is
    analysed first, and when it searched for its trigger point it hands
    the window's first frame to the other traces through the sync cursor
    (a signed frame number, in the master's count; unsetSyncCursor while
    none is set), at which they copy their windows instead of searching.

    Stored keys beyond the base: "gridType", "labelSize", "rulerSize",
    "displaySeparate", "zoomHorizontal", "zoomVertical",
    "triggerEnabled", "triggerThreshold", "triggerDown"; older documents'
    "showGrid" with "horizontalRulerUnits", "showLabels"/"showRulers" with
    "textSize", "Combine Mode", "Speed", "zoom", "threshold", "slope".
    Settings are observable; the traces read the trigger settings, zooms
    and width on the render thread as relaxed atomics at the next block.
*/
class OscilloscopeMeter : public Meter, public MeterLabelSizeProvider
{
    METER_CLASS(OscilloscopeMeter)

public:
    struct Key : Meter::Key
    {
        static inline const QString gridType = QStringLiteral("gridType");
        static inline const QString &labelSize = MeterLabelSizeProvider::Key::labelSize;
        static inline const QString rulerSize = QStringLiteral("rulerSize");
        static inline const QString displaySeparate = QStringLiteral("displaySeparate");
        static inline const QString zoomHorizontal = QStringLiteral("zoomHorizontal");
        static inline const QString zoomVertical = QStringLiteral("zoomVertical");
        static inline const QString triggerEnabled = QStringLiteral("triggerEnabled");
        static inline const QString triggerThreshold = QStringLiteral("triggerThreshold");
        static inline const QString triggerDown = QStringLiteral("triggerDown");
        static inline const QString width = QStringLiteral("width");

        static inline const QString legacyShowGrid = QStringLiteral("showGrid");
        static inline const QString legacyHorizontalRulerUnits = QStringLiteral("horizontalRulerUnits");
        static inline const QString legacyCombineMode = QStringLiteral("Combine Mode");
        static inline const QString legacySpeed = QStringLiteral("Speed");
        static inline const QString legacyZoom = QStringLiteral("zoom");
        static inline const QString legacyThreshold = QStringLiteral("threshold");
        static inline const QString legacySlope = QStringLiteral("slope");
    };

    // The menus' names, in menu order.
    struct Names
    {
        static inline const QStringList gridTypes{QStringLiteral("time"), QStringLiteral("frequency"),
                                                  QStringLiteral("none")};
        static inline const QStringList sizes{QStringLiteral("none"), QStringLiteral("small"), QStringLiteral("medium"),
                                              QStringLiteral("large")};
    };

    static constexpr qint64 unsetSyncCursor = std::numeric_limits<qint64>::max();
    // The zooms the settings offer; drawing loops stay bounded within them.
    static constexpr double minimumZoomHorizontal = 0;
    static constexpr double maximumZoomHorizontal = 5;
    static constexpr double minimumZoomVertical = -1;
    static constexpr double maximumZoomVertical = 4;
    // The most frames a window holds (the traces' display capacity).
    static constexpr quint64 maximumWindowFrames = 2048;

    OscilloscopeMeter() = default;
    ~OscilloscopeMeter() override;

    // The base construction, then grid "time", no labels and no ruler.
    [[nodiscard]] bool init(ZEPErrorRef *error = nullptr) override;

    const QString &gridType() const noexcept { return gridType_; }
    void setGridType(const QString &gridType);
    QString labelSize() const override { return labelSize_; }
    void setLabelSize(const QString &labelSize);
    const QString &rulerSize() const noexcept { return rulerSize_; }
    void setRulerSize(const QString &rulerSize);
    bool isDisplaySeparate() const noexcept { return displaySeparate_; }
    void setDisplaySeparate(bool separate);
    // Kept within the ranges above; NaN is ignored.
    double zoomHorizontal() const noexcept { return zoomHorizontal_.load(std::memory_order_relaxed); }
    void setZoomHorizontal(double zoom);
    double zoomVertical() const noexcept { return zoomVertical_.load(std::memory_order_relaxed); }
    void setZoomVertical(double zoom);
    bool isTriggerEnabled() const noexcept { return triggerEnabled_.load(std::memory_order_relaxed); }
    void setTriggerEnabled(bool enabled);
    // A linear sample value, kept within -1 ... 1; NaN is ignored.
    float triggerThreshold() const noexcept { return triggerThreshold_.load(std::memory_order_relaxed); }
    void setTriggerThreshold(float threshold);
    bool isTriggerDown() const noexcept { return triggerDown_.load(std::memory_order_relaxed); }
    void setTriggerDown(bool down);

    // Frames per window as the view sets it (not stored); negative or not
    // finite counts as 0.
    double width() const noexcept { return width_.load(std::memory_order_relaxed); }
    void setWidth(double width);
    // The whole frames the traces copy: the width truncated, at most
    // maximumWindowFrames.
    quint64 framesPerWindow() const noexcept;

    // The first trace flagged as sync master; null for none.
    std::shared_ptr<OscilloscopeMeterTrace> triggerSyncMaster() const;
    // Flags the trace and unflags every other one (null unflags all).
    void setTriggerSyncMaster(const OscilloscopeMeterTrace *master);

    // Render thread, during one analysis pass.
    qint64 triggerSyncCursor() const noexcept { return triggerSyncCursor_.load(std::memory_order_relaxed); }
    void setTriggerSyncCursor(qint64 frame) noexcept { triggerSyncCursor_.store(frame, std::memory_order_relaxed); }

    QVariantMap properties() const override;
    // The base first (false with its error), then the keys above; true.
    [[nodiscard]] bool setProperties(const QVariantMap &properties, ZEPErrorRef *error = nullptr) override;

protected:
    // The sync master first (when enabled), then every other enabled trace.
    void analyzeTraces(const ZEPAudioBufferList &buffer) noexcept override;

private:
    OscilloscopeMeterTrace *firstFlaggedTrace() const noexcept;
    void readLegacyGrid(const QVariantMap &properties);

    QString gridType_;
    QString labelSize_;
    QString rulerSize_;
    bool displaySeparate_ = false;
    std::atomic<double> zoomHorizontal_{0.0};
    std::atomic<double> zoomVertical_{0.0};
    std::atomic<bool> triggerEnabled_{false};
    std::atomic<float> triggerThreshold_{0.0f};
    std::atomic<bool> triggerDown_{false};
    std::atomic<double> width_{0.0};
    std::atomic<qint64> triggerSyncCursor_{unsetSyncCursor};
};
