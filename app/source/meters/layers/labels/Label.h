#pragma once

#include "ui/layers/ZEPLayer.h"

#include <QSizeF>
#include <QString>

#include <memory>

class MeterTrace;
class ZEPTextLayer;

/*
    One name tag of a LabelsLayer: the trace's name in white on a rounded
    box whose background and border the labels layer colours after the
    trace. `setScalar` sizes the whole tag from the text. Main thread.
*/
class Label : public ZEPLayer
{
public:
    // Font size, padding and border of a tag at scalar 1.
    static constexpr qreal fontSize = 9;
    static constexpr qreal horizontalPadding = 10;
    static constexpr qreal verticalPadding = 4;
    static constexpr qreal cornerRadiusPerScalar = 3;

    Label();
    ~Label() override;

    const QString &string() const noexcept;
    // Sets the text; the size follows at the next `setScalar`.
    void setString(const QString &string);

    // The named trace; not owned.
    MeterTrace *trace() const noexcept { return trace_; }
    void setTrace(MeterTrace *trace) noexcept { trace_ = trace; }

    // Sets the scale of the tag and of its text.
    void setTagContentsScale(qreal scale);

    qreal scalar() const noexcept { return scalar_; }
    // Sizes the tag for `scalar` times the normal size (font, padding,
    // border, corner radius), measuring the current text.
    void setScalar(qreal scalar);

    // The tag's size for a text of `textSize` at `scalar`.
    static QSizeF tagSize(QSizeF textSize, qreal scalar) noexcept;

    const std::shared_ptr<ZEPTextLayer> &textLayer() const noexcept { return textLayer_; }

private:
    std::shared_ptr<ZEPTextLayer> textLayer_;
    MeterTrace *trace_ = nullptr;
    qreal scalar_ = 1;
};
