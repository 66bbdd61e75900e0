#pragma once

#include "meters/history/HistoryMeter.h"
#include "meters/model/MeterCompanions.h"
#include "meters/window/MeterWindow.h"
#include "meters/window/MeterWindowCompanions.h"
#include "support/EventLoopWait.h"

#include <QCoreApplication>

#include <memory>

// A history meter of the class named, made with the meter windows'
// companions installed, for a test of its window. `show` shows the window
// and waits until the view gave the meter its trace area's width. Going
// away it drops the meter and the companions and deletes what the window
// left behind.
template <class FamilyMeter>
class HistoryWindow
{
public:
    explicit HistoryWindow(const QString &meterClass)
    {
        MeterWindowCompanions::install();
        meter_ = std::dynamic_pointer_cast<FamilyMeter>(Meter::meterWithClassName(meterClass));
    }
    ~HistoryWindow()
    {
        meter_.reset();
        MeterCompanions::setFactory(nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    HistoryWindow(const HistoryWindow &) = delete;
    HistoryWindow &operator=(const HistoryWindow &) = delete;

    // Null when the class is no such meter.
    FamilyMeter *meter() const noexcept { return meter_.get(); }
    MeterWindowCompanions *companions() const
    {
        return meter_ ? dynamic_cast<MeterWindowCompanions *>(meter_->companions()) : nullptr;
    }
    // The window's view controller as the family's class.
    template <class ViewController>
    ViewController *viewController() const
    {
        return companions() ? dynamic_cast<ViewController *>(companions()->viewController()) : nullptr;
    }

    bool show()
    {
        if (!companions())
            return false;
        companions()->window()->show();
        return spinMainLoopUntil([this] { return meter_->width() > 0; });
    }

private:
    std::shared_ptr<FamilyMeter> meter_;
};
