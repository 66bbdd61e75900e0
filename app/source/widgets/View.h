#pragma once

#include <QColor>
#include <QWidget>

#include <optional>

/*
    A plain view with an optional fill colour and border (width and
    colour), for the popovers' and panes' layouts. All empty or 0 at
    first. Main thread only.
*/
class View : public QWidget
{
    Q_OBJECT

public:
    explicit View(QWidget *parent = nullptr);

    const std::optional<QColor> &fillColor() const noexcept { return fillColor_; }
    void setFillColor(const std::optional<QColor> &color);
    double borderWidth() const noexcept { return borderWidth_; }
    void setBorderWidth(double width);
    const std::optional<QColor> &borderColor() const noexcept { return borderColor_; }
    void setBorderColor(const std::optional<QColor> &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<QColor> fillColor_;
    double borderWidth_ = 0;
    std::optional<QColor> borderColor_;
};
