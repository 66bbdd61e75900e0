#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

class QLabel;

/*
    The readout next to the crosshairs: two lines, each a value and a
    unit. It is a tool-tip window that never takes focus, so the meter
    view keeps the keyboard (the Option key switches the readout while
    dragging); it closes only when told.

    It is built for an interface name "CrosshairsPopoverViewController-"
    followed by a tip size ("small", "medium" or "large", which set the
    font size); any other name builds the medium one. Main thread only.
*/
class CrosshairsPopoverViewController : public QWidget
{
public:
    static QString nibNameForTipSize(const QString &tipSize);
    // The tip sizes there are interface files for, smallest first.
    static QStringList tipSizeNames();
    // The tip size a name stands for; "medium" for an unknown name.
    static QString tipSizeForNibName(const QString &nibName);

    explicit CrosshairsPopoverViewController(const QString &nibName);

    const QString &nibName() const noexcept { return nibName_; }

    void setLine1ValueText(const QString &text);
    void setLine1UnitText(const QString &text);
    void setLine2ValueText(const QString &text);
    void setLine2UnitText(const QString &text);

    QLabel *line1ValueLabel() const noexcept { return line1ValueLabel_; }
    QLabel *line1UnitLabel() const noexcept { return line1UnitLabel_; }
    QLabel *line2ValueLabel() const noexcept { return line2ValueLabel_; }
    QLabel *line2UnitLabel() const noexcept { return line2UnitLabel_; }

    // Shows (or moves) the readout at the preferred edge of `rect`, given
    // in `positioningView`'s coordinates, keeping it on the screen.
    void showRelativeToRect(const QRect &rect, QWidget *positioningView, Qt::Edge preferredEdge);

private:
    QString nibName_;
    QLabel *line1ValueLabel_;
    QLabel *line1UnitLabel_;
    QLabel *line2ValueLabel_;
    QLabel *line2UnitLabel_;
};
