#pragma once

#include <QPointer>
#include <QSlider>

#include <memory>
#include <optional>

class ZEPSlider;
class ZEPSliderTipView;

// Hears the user move a slider's knob; every operation is optional.
class ZEPSliderDelegate
{
public:
    virtual ~ZEPSliderDelegate() = default;
    // The tip's text; a delegate that gives none shows no tip.
    virtual std::optional<QString> tipTextForSlider(ZEPSlider &) { return std::nullopt; }
    virtual void sliderWillBeginMoving(ZEPSlider &) {}
    virtual void sliderMoved(ZEPSlider &) {}
    virtual void sliderDidEndMoving(ZEPSlider &) {}
};

/*
    A slider that tells its delegate when the user starts, continues and
    ends moving the knob, and, when it uses a tip, floats a yellow bubble
    with the delegate's text above the knob while it is dragged. A new tip
    window is made for each drag and goes with its end.

    Main thread only.
*/
class ZEPSlider : public QSlider
{
    Q_OBJECT

public:
    explicit ZEPSlider(Qt::Orientation orientation = Qt::Horizontal, QWidget *parent = nullptr);
    ~ZEPSlider() override;

    // Not owned.
    ZEPSliderDelegate *delegate() const noexcept { return delegate_; }
    void setDelegate(ZEPSliderDelegate *delegate) noexcept { delegate_ = delegate; }
    bool usesTip() const noexcept { return usesTip_; }
    void setUsesTip(bool usesTip) noexcept { usesTip_ = usesTip; }

    // The tip while a drag shows one; null otherwise.
    ZEPSliderTipView *tipView() const { return tip_.get(); }
    // The knob in global coordinates.
    QRect globalKnobRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void startTracking();
    void continueTracking();
    void stopTracking();
    void updateTipPosition();

    ZEPSliderDelegate *delegate_ = nullptr;
    bool usesTip_ = false;
    std::unique_ptr<ZEPSliderTipView> tip_;
};
