#pragma once

#include "meters/layers/base/TraceAppearance.h"
#include "meters/model/Meter.h"
#include "meters/model/MeterTrace.h"
#include "meters/settings/Gradient.h"
#include "meters/settings/GradientStop.h"
#include "support/EventLoopWait.h"

#include <atomic>
#include <memory>

namespace layertest {

// A gradient of one colour at every level.
inline std::shared_ptr<Gradient> solidGradient(QColor color)
{
    auto gradient = Gradient::gradient();
    auto stop = GradientStop::gradientStop();
    stop->setRed(color.redF());
    stop->setGreen(color.greenF());
    stop->setBlue(color.blueF());
    // The colour's own alpha is dropped: QColor(255, 0, 0, 128) gives an opaque red stop.
    stop->setAlpha(1);
    stop->setLevel(0);
    gradient->addStopsObject(stop);
    return gradient;
}

// A trace with a settable value and gradient, as the needle families have.
class GradientTrace : public MeterTrace, public MeterTraceGradientProvider
{
public:
    explicit GradientTrace(const QString &name = QStringLiteral("L")) { setName(name); }
    QVariant value() const override { return double(value_.load(std::memory_order_relaxed)); }
    // Atomic, so one thread may set the value while another reads it; relaxed order publishes no
    // other data along with it.
    void setValue(float value) { value_.store(value, std::memory_order_relaxed); }
    std::shared_ptr<Gradient> gradient() const override { return gradient_; }
    void setGradient(const std::shared_ptr<Gradient> &gradient)
    {
        gradient_ = gradient;
        // The notice carries empty old and new values, so observers must call gradient() for the
        // new one.
        didChangeValue(QStringLiteral("gradient"), {}, {});
    }

private:
    std::atomic<float> value_{0};
    std::shared_ptr<Gradient> gradient_;
};

// A trace drawn in a colour of its own.
class ColorTrace : public MeterTrace, public MeterTraceColorProvider
{
public:
    ColorTrace(const QString &name, QColor color) : color_(color) { setName(name); }
    QColor color() const override { return color_; }

private:
    QColor color_;
};

// A meter with a label size.
class LabelledMeter : public Meter, public MeterLabelSizeProvider
{
public:
    QString labelSize() const override { return labelSize_; }
    void setLabelSize(const QString &size)
    {
        // Copied before the overwrite, since the notice carries both sizes.
        const QString old = labelSize_;
        labelSize_ = size;
        didChangeValue(QStringLiteral("labelSize"), old, size);
    }

private:
    QString labelSize_ = QStringLiteral("small");
};

} // namespace layertest
