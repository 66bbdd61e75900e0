#pragma once

#include "foundation/observation/ZEPObservation.h"

#include <QVariantMap>

#include <memory>

class ApplicationLists;
class ZEPUserDefaults;

/*
    The application's lists of ballistics, gradients and bundles over the
    user defaults: made empty, loaded and installed as the lists every
    trace looks its settings up in when the application finishes
    launching, and from then on the bundles are checked against the audio
    devices whenever the device list changes. That notification arrives on
    the device listener thread and is handed to the main thread, where the
    lists live; one that arrives after the keeper went is dropped. Main
    thread.
*/
class ApplicationListsKeeper
{
public:
    // `defaults` must outlive the keeper.
    explicit ApplicationListsKeeper(ZEPUserDefaults &defaults);
    ~ApplicationListsKeeper();
    ApplicationListsKeeper(const ApplicationListsKeeper &) = delete;
    ApplicationListsKeeper &operator=(const ApplicationListsKeeper &) = delete;

    ApplicationLists &lists() const noexcept { return *lists_; }

    // Loads the factory and the user's entries, installs the lists and
    // follows the device list.
    void start();
    // How many ballistics and gradients the user made, as the launch's
    // usage event counts them.
    QVariantMap customEntryCounts() const;

private:
    // Shared with the handed-over device notifications, which hold it
    // weakly.
    std::shared_ptr<ApplicationLists> lists_;
    ZEPObservation devicesChanged_;
};
