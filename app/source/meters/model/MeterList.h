#pragma once

#include <QtGlobal>

#include <memory>

class Meter;
class QWidget;

/*
    The application's list of open meters, as the meter windows need it:
    closing a window removes its meter, duplicating one appends the copy.
    The list owns its meters. The application installs its list at
    start-up; without one, closing a window only hides it and duplicating
    does nothing. Main thread.
*/
class MeterList
{
public:
    virtual ~MeterList() = default;

    virtual quint64 countOfMeters() const = 0;
    // The meter's position, -1 when it is not in the list.
    virtual qint64 indexOfObjectInMeters(const Meter *meter) const = 0;
    virtual void insertObject(const std::shared_ptr<Meter> &meter, quint64 index) = 0;
    virtual void removeObjectFromMetersAtIndex(quint64 index) = 0;
    // The full-screen background window while the meters are in full
    // screen, else null.
    virtual QWidget *fullScreenWindow() const { return nullptr; }

    // The installed list (not owned), or null.
    static MeterList *shared() noexcept;
    static void setShared(MeterList *list) noexcept;
};
