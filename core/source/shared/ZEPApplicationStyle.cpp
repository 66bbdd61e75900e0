#include "shared/ZEPApplicationStyle.h"

#include <QStyleOptionMenuItem>

ZEPApplicationStyle::ZEPApplicationStyle() : QProxyStyle(QStringLiteral("Fusion")) {}

QSize ZEPApplicationStyle::sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                                            const QWidget *widget) const
{
    QSize result = QProxyStyle::sizeFromContents(type, option, size, widget);
    if (type != CT_MenuItem)
        return result;
    // Items with a shortcut ("title<tab>shortcut") already count the column.
    const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option);
    if (item && !item->text.contains(QLatin1Char('\t')))
        result.rwidth() += item->reservedShortcutWidth;
    return result;
}
