#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

#include <functional>

/*
    A flat rounded button in the caller's colour that runs an action when
    clicked: the fill is opaque when enabled and half transparent when not,
    the title is centred, and a quarter-black veil shows it pressed. A press
    followed by a release inside runs the action; dragging out drops the
    pressed look and dragging back in restores it. It draws itself whole
    and keeps no platform control.

    Main thread only.
*/
class ZEPPushButton : public QWidget
{
    Q_OBJECT

public:
    explicit ZEPPushButton(QWidget *parent = nullptr);
    ~ZEPPushButton() override;

    // Run on a click; none by default.
    void setAction(std::function<void()> action) { action_ = std::move(action); }

    bool isEnabled() const noexcept { return enabled_; }
    void setEnabled(bool enabled);
    bool isHighlighted() const noexcept { return highlighted_; }
    void setHighlighted(bool highlighted);

    // The fill; an invalid colour fills nothing.
    QColor color() const { return color_; }
    void setColor(const QColor &color);
    double cornerRadius() const noexcept { return cornerRadius_; }
    void setCornerRadius(double radius);
    QString title() const { return title_; }
    void setTitle(const QString &title);

protected:
    // Asks for a repaint; every change that shows goes through here.
    virtual void setNeedsDisplay();

    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool enabled_ = true;
    QColor color_;
    double cornerRadius_ = 0;
    QString title_;
    QFont titleFont_;
    QColor titleColor_ = Qt::black;
    bool highlighted_ = false;
    bool tracking_ = false;
    std::function<void()> action_;
};
