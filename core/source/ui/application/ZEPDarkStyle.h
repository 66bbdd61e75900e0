#pragma once

#include <QProxyStyle>

/*
    The application's style: Fusion, except that a checked button (a page
    button, the chosen segment of a segmented control, a toggle) is filled
    with the palette's highlight colour and labelled in its highlighted
    text colour. Fusion only darkens a checked button a shade, which on
    the dark palette cannot be told from the others. Check boxes, in item
    views too, are outlined in the dimmed text's grey, where Fusion's
    outline is darker than the box. Main thread only.
*/
class ZEPDarkStyle : public QProxyStyle
{
    Q_OBJECT

public:
    // Over Fusion (or Qt's default style where Fusion is missing).
    ZEPDarkStyle();

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;
};
