#pragma once

#include "MeterList.h"
#include "platform/ZEPObservable.h"
#include "shared/ZEPResponder.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <memory>
#include <vector>

class ApplicationLists;
class Meter;
class Stream;
class ZEPUserDefaults;

/*
    The application's one delegate: it owns the ordered list of open
    meters (the model the processing graph follows: each change is one
    observable change of "meters", with the old and new values), the lists
    of ballistics, gradients and bundles, and the stream.

    The list accessors only change the list; the stream and the windows
    follow through observation. Main thread only.
*/
class ApplicationDelegate : public QObject, public ZEPObservable, public MeterList, public ZEPResponder
{
    Q_OBJECT

public:
    using Meters = std::vector<std::shared_ptr<Meter>>;

    // Uses `defaults` (which must outlive the delegate) for every stored
    // value. The last delegate made is the shared one.
    explicit ApplicationDelegate(ZEPUserDefaults &defaults, QObject *parent = nullptr);
    ~ApplicationDelegate() override;

    // The delegate made last and not yet destroyed; null when none.
    static ApplicationDelegate *shared() noexcept;

    // The meters, in the order their processors are chained.
    const Meters &meters() const noexcept { return meters_; }
    quint64 countOfMeters() const override { return meters_.size(); }
    // Null beyond the list.
    std::shared_ptr<Meter> objectInMetersAtIndex(quint64 index) const;
    // -1 when the meter is not in the list.
    qint64 indexOfObjectInMeters(const Meter *meter) const override;
    // Insertion indexes are ascending positions after the insertion,
    // removal indexes positions before it; a call with an index out of
    // range, mismatched counts or a null meter changes nothing.
    void insertObject(const std::shared_ptr<Meter> &meter, quint64 index) override;
    void insertMeters(const Meters &meters, const QList<quint64> &indexes);
    void removeObjectFromMetersAtIndex(quint64 index) override;
    void removeMetersAtIndexes(const QList<quint64> &indexes);

    ApplicationLists &lists() const noexcept { return *lists_; }
    ZEPUserDefaults &defaults() const noexcept { return defaults_; }
    // The stream; null when it could not be made.
    Stream *stream() const noexcept { return stream_.get(); }

    // ZEPResponder: the application-wide menu actions.
    bool respondsToAction(const QString &action) const override;
    void performAction(const QString &action, QObject *sender) override;
    bool validateAction(const QString &action, QAction *item) override;

private:
    ZEPUserDefaults &defaults_;
    Meters meters_;
    std::unique_ptr<ApplicationLists> lists_;
    std::shared_ptr<Stream> stream_;
};
