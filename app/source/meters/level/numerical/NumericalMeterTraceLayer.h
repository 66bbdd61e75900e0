#pragma once

#include "foundation/observation/ZEPObservations.h"
#include "ui/layers/ZEPLayer.h"

#include <QString>

#include <memory>

class NumericalMeterTrace;
class ZEPTextLayer;
struct ZEPObservedChange;

/*
    One row of the numerical meter: the trace's name in small grey capitals
    above its number in large thin type, coloured by the trace's gradient.
    The row also owns the two divider lines that may frame it; they are
    sublayers of the view's root layer (the row's superlayer), which places
    them in its column layout.

    The row follows its trace: a new name or measurement retitles it, new
    fractional digits reformat the number, and a new size or divider asks
    the root layer to lay the column out again. `update` reads the trace's
    published value (no lock) and sets the number's text and colour.

    Main thread only.
*/
class NumericalMeterTraceLayer : public ZEPLayer
{
public:
    NumericalMeterTraceLayer();
    // Ends the observation of the trace and releases it.
    ~NumericalMeterTraceLayer() override;

    // The trace shown (owned reference); null before one is set.
    const std::shared_ptr<NumericalMeterTrace> &trace() const noexcept { return trace_; }
    // Follows the trace from now on (null lets the old one go); the same
    // trace again does nothing.
    void setTrace(const std::shared_ptr<NumericalMeterTrace> &trace);

    // Sets the contents scale of the row and of both texts.
    void setRowContentsScale(qreal scale);

    // The title: the trace's name in capitals, with " • dB" for the
    // measurements of levels.
    void updateTitle();
    // The number's format follows the trace's fractional digits (0-3);
    // any other count keeps the format as it is.
    void updateFormatter();
    // Sets the number's text and colour from the trace's current value.
    void update();

    // The formatter's text for a number: `fractionalDigits` digits after
    // the point, never "-0.0", and "-∞" for silence.
    QString formattedNumber(double value) const;
    // The text for a level (a linear amplitude) in decibels: "-∞" below
    // `quietestLevel`, so a level decaying into silence never reads as a
    // number hundreds of decibels down.
    QString formattedLevel(float level) const;
    // The smallest step of 24-bit audio (about -144.5 dBFS): what lies
    // below is silence to any converter.
    static constexpr float quietestLevel = 1.0f / 16777216.0f;
    int fractionalDigits() const noexcept { return fractionalDigits_; }

    ZEPTextLayer *titleLayer() const noexcept { return titleLayer_.get(); }
    ZEPTextLayer *valueLayer() const noexcept { return valueLayer_.get(); }
    const std::shared_ptr<ZEPLayer> &upperDividerLayer() const noexcept { return upperDividerLayer_; }
    const std::shared_ptr<ZEPLayer> &lowerDividerLayer() const noexcept { return lowerDividerLayer_; }

    // Row geometry as fractions of the row's height.
    static constexpr qreal titleTop = 0.83;
    static constexpr qreal titleHeight = 0.22;

protected:
    void layoutSublayers() override;

private:
    void traceDidChange(const ZEPObservedChange &change);
    void stopObservingTrace();

    std::shared_ptr<NumericalMeterTrace> trace_;
    std::shared_ptr<ZEPTextLayer> titleLayer_;
    std::shared_ptr<ZEPTextLayer> valueLayer_;
    std::shared_ptr<ZEPLayer> upperDividerLayer_;
    std::shared_ptr<ZEPLayer> lowerDividerLayer_;
    int fractionalDigits_ = 1;
    // Declared last: the observations end before anything they use goes.
    ZEPObservations observations_;
};
