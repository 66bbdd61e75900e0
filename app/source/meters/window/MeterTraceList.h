#pragma once

#include "foundation/observation/ZEPObservable.h"
#include "meters/window/ObservedListFollower.h"
#include "ui/settings/ZEPSettingBindings.h"

#include <QComboBox>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class Meter;
class MeterTrace;
class QPushButton;
class QWidget;

/*
    The traces a settings popover lists and the one it edits, the current
    trace, written once for every family: the list follows the meter's
    traces and each listed trace's name, adds, removes and clears traces,
    and keeps the table of bindings over the current trace. The trace
    controls (every bound widget, and the controls added with
    `addControl`) are enabled exactly while a trace is current.

    A family chooses traces either in the list's pop-up (`makePopup`, items
    carrying their trace, in the meter's order) or in a view of its own,
    which hears the list's changes through a `Listener` and calls
    `setCurrent`. A family may list only some traces (the VU meter's lamp
    trace is edited apart), prefer another first trace, and prepare a new
    trace before it joins the meter.

    The current trace is held weakly: a trace that left the meter is never
    edited. Main thread only.
*/
class MeterTraceList : public QObject
{
    Q_OBJECT

public:
    // What a chooser of the family's own hears; indexes are the meter's.
    struct Listener
    {
        std::function<void(const ZEPIndexes &indexes)> inserted;
        std::function<void(const ZEPIndexes &indexes)> removed;
        std::function<void(quint64 index)> renamed;
        std::function<void(const MeterTrace *current)> currentChanged;
    };

    MeterTraceList();
    ~MeterTraceList() override;

    // Follows the meter's traces (null for none); no trace is current.
    void setMeter(Meter *meter);
    Meter *meter() const noexcept { return meter_; }

    // Which traces are listed (every trace unless set).
    void setListed(std::function<bool(const MeterTrace &)> listed);
    // The trace chosen first and after the user removed the current one
    // (the first listed trace unless set). While none is current, the
    // first listed trace of an insertion becomes current.
    void setPreferred(std::function<std::shared_ptr<MeterTrace>()> preferred);
    // Readies a new trace (named already) before it joins the meter.
    void setNewTraceSetup(std::function<void(MeterTrace &)> setup);
    // Whether removing the current trace chooses the preferred one (it
    // does unless set); otherwise no trace is current after it.
    void setChoosesAfterRemoval(bool chooses) { choosesAfterRemoval_ = chooses; }
    void setListener(Listener listener) { listener_ = std::move(listener); }

    bool isListed(const MeterTrace &trace) const;
    std::shared_ptr<MeterTrace> preferred() const;

    // The trace the trace controls edit; null for none.
    std::shared_ptr<MeterTrace> current() const { return current_.lock(); }
    template <class Trace>
    std::shared_ptr<Trace> current() const
    {
        return std::dynamic_pointer_cast<Trace>(current());
    }
    // Shows the trace in the trace controls and chooses it in the pop-up;
    // none disables the trace controls.
    void setCurrent(const std::shared_ptr<MeterTrace> &trace);

    // The bindings over the current trace.
    ZEPSettingBindings &bindings() noexcept { return bindings_; }
    // A control besides the bound ones that acts on the current trace.
    void addControl(QWidget *control);
    // Every bound widget, then the added controls.
    QList<QWidget *> controls() const;

    // The pop-up that chooses the current trace ("tracesPopup"); one per view.
    QComboBox *makePopup();
    QComboBox *popup() const { return popup_; }
    // The buttons that add, remove and clear ("addTraceButton",
    // "removeTraceButton", "traceClearButton"); the last two are controls.
    QPushButton *makeAddButton(const QString &title);
    QPushButton *makeRemoveButton(const QString &title);
    QPushButton *makeClearButton(const QString &title);

    // The controls are new: the pop-up lists the traces afresh and the
    // preferred trace becomes current, shown even when it was current.
    void reload();

    // A new trace of the meter's "<class>Trace" class, named from the
    // strings table's "<class>Trace_newTraceName", at the end; it becomes
    // current.
    void addTrace();
    // Removes the current trace from the meter.
    void removeTrace();
    // Forgets what the current trace measured, under the traces lock.
    void clearTrace();

private:
    using Traces = std::vector<std::shared_ptr<MeterTrace>>;
    void tracesInserted(const Traces &traces, const ZEPIndexes &indexes);
    void tracesRemoved(const Traces &traces, const ZEPIndexes &indexes);
    void nameDidChange(const MeterTrace &trace);
    // Makes the trace current and shows it, even when it was current.
    void show(const std::shared_ptr<MeterTrace> &trace);
    void enableControls(bool enabled);
    int popupPosition(const MeterTrace &trace) const;
    int popupItem(const MeterTrace *trace) const;

    Meter *meter_ = nullptr;
    std::weak_ptr<MeterTrace> current_;
    std::function<bool(const MeterTrace &)> listed_;
    std::function<std::shared_ptr<MeterTrace>()> preferred_;
    std::function<void(MeterTrace &)> newTraceSetup_;
    bool choosesAfterRemoval_ = true;
    Listener listener_;
    ZEPSettingBindings bindings_;
    QList<QPointer<QWidget>> controls_;
    QPointer<QComboBox> popup_;
    ObservedListFollower<MeterTrace> follower_; // last: ends before the rest goes
};
