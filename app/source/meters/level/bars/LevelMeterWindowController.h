#pragma once

#include "foundation/observation/ZEPObservations.h"
#include "meters/window/MeterWindowController.h"

#include <QRectF>

class LevelMeter;

/*
    The window controller of the bar level meter: new windows are 410 by
    138, and the window's thickness follows the stack of bars (the height
    of a horizontal meter, the width of a vertical one) when bars come or
    go, when the meter turns (width and height swap, the top edge stays)
    and while the user resizes. The thickness rule is the meter's own
    (LevelMeter::setProperties). A shown window whose new frame covers
    another window moves to the nearest place where it covers the least
    (MeterWindowController::moveWhereResizedWindowCoversLeast). Main
    thread only.
*/
class LevelMeterWindowController : public MeterWindowController
{
    Q_OBJECT
    METER_WINDOW_CONTROLLER_CLASS(LevelMeterWindowController)

public:
    LevelMeterWindowController() = default;
    ~LevelMeterWindowController() override;

    QSize defaultSize() const override { return QSize(410, 138); }

    // Moves the observation of "bars" and "vertical" to the new meter.
    void setMeter(Meter *meter) override;
    // The size rule of a user resize: the thickness is fixed, the length
    // has a minimum.
    QSize windowWillResize(QSize proposed) override;

    // The window frame (y up) for `count` bars after the bars changed, and
    // after the meter turned to `vertical`; the top edge stays.
    static QRectF frameForBars(const QRectF &frame, quint64 count, bool vertical) noexcept;
    static QRectF frameForTurn(const QRectF &frame, quint64 count, bool vertical) noexcept;
    static QSize sizeForResize(QSize proposed, quint64 count, bool vertical) noexcept;

private:
    LevelMeter *levelMeter() const noexcept;
    void setWindowFrame(const QRectF &frame);
    // Declared last: the observations end before anything they use goes.
    ZEPObservations observations_;
};
