#pragma once

#include <QProxyStyle>

/*
    The application's widget style: Fusion, with one mend. Fusion sets a
    menu's shortcut column aside when it draws every item, but adds that
    column to an item's width only when the item shows a shortcut; in a
    menu where some items have shortcuts, the widest item without one was
    drawn with its title cut in the middle ("New BBC…U Meter"). Here every
    item is measured with the column, so all titles show in full. Main
    thread only.
*/
class ZEPApplicationStyle : public QProxyStyle
{
    Q_OBJECT

public:
    ZEPApplicationStyle();

    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                           const QWidget *widget) const override;
};
