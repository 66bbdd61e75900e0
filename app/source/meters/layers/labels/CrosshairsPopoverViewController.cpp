/*
 * Lays out a two-line readout window and places it beside a given rectangle. The interface name is
 * matched against a small table to choose the font size, and the setters just replace label texts.
 * Placement measures the window first, then asks `ZEPPopover` for a frame within the screen's
 * available area.
 */
#include "meters/layers/labels/CrosshairsPopoverViewController.h"

#include "ui/controls/ZEPPopover.h"

#include <QGridLayout>
#include <QLabel>
#include <QScreen>

namespace {

const QString nibPrefix = QStringLiteral("CrosshairsPopoverViewController-");

struct TipSize
{
    const char *name;
    qreal pointSize;
};
// Kept smallest first because `tipSizeNames` returns this order; `mediumTipSize` must stay the
// index of "medium".
constexpr TipSize tipSizes[] = {{"small", 9}, {"medium", 11}, {"large", 14}};
constexpr qsizetype mediumTipSize = 1;

// Compares the whole name, case included: the prefix with "large" gives 2, while "large" alone or
// the prefix with "Large" falls back to 1.
qsizetype tipSizeIndex(const QString &nibName)
{
    for (qsizetype i = 0; i < qsizetype(std::size(tipSizes)); ++i) {
        if (nibName == nibPrefix + QLatin1String(tipSizes[i].name))
            return i;
    }
    return mediumTipSize;
}

} // namespace

QString CrosshairsPopoverViewController::nibNameForTipSize(const QString &tipSize)
{
    return nibPrefix + tipSize;
}

QStringList CrosshairsPopoverViewController::tipSizeNames()
{
    QStringList names;
    for (const TipSize &size : tipSizes)
        names << QLatin1String(size.name);
    return names;
}

QString CrosshairsPopoverViewController::tipSizeForNibName(const QString &nibName)
{
    return QLatin1String(tipSizes[tipSizeIndex(nibName)].name);
}

// The window has no parent, so whoever creates it must delete it; the labels and the grid are its
// children and go with it.
CrosshairsPopoverViewController::CrosshairsPopoverViewController(const QString &nibName)
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus),
      nibName_(nibName),
      line1ValueLabel_(new QLabel(this)),
      line1UnitLabel_(new QLabel(this)),
      line2ValueLabel_(new QLabel(this)),
      line2UnitLabel_(new QLabel(this))
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    QFont font = this->font();
    font.setPointSizeF(tipSizes[tipSizeIndex(nibName)].pointSize);
    // Labels without a font of their own take the parent's, so setting it here sizes all four.
    setFont(font);
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(6, 4, 6, 4);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(1);
    for (QLabel *value : {line1ValueLabel_, line2ValueLabel_})
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(line1ValueLabel_, 0, 0);
    grid->addWidget(line1UnitLabel_, 0, 1);
    grid->addWidget(line2ValueLabel_, 1, 0);
    grid->addWidget(line2UnitLabel_, 1, 1);
}

void CrosshairsPopoverViewController::setLine1ValueText(const QString &text)
{
    line1ValueLabel_->setText(text);
}

void CrosshairsPopoverViewController::setLine1UnitText(const QString &text)
{
    line1UnitLabel_->setText(text);
}

void CrosshairsPopoverViewController::setLine2ValueText(const QString &text)
{
    line2ValueLabel_->setText(text);
}

void CrosshairsPopoverViewController::setLine2UnitText(const QString &text)
{
    line2UnitLabel_->setText(text);
}

void CrosshairsPopoverViewController::showRelativeToRect(const QRect &rect, QWidget *positioningView,
                                                         Qt::Edge preferredEdge)
{
    // Only the corner is mapped, as the size is the same in global coordinates. Without a view,
    // `rect` is taken as global already.
    const QRect anchor = positioningView ? QRect(positioningView->mapToGlobal(rect.topLeft()), rect.size()) : rect;
    const QScreen *screen = positioningView ? positioningView->screen() : this->screen();
    // Fits the window to its current texts first, because the placement below depends on `size()`.
    adjustSize();
    setGeometry(ZEPPopover::frameForAnchor(anchor, size(), preferredEdge, screen->availableGeometry()));
    show();
}
