/*
 * Keeps a meter's traces, their pop-up and the current trace in step. The follower reports
 * inserted, removed and renamed traces, and the handlers update the pop-up and the current trace
 * and tell the listener. A change of the current trace ends in show, which enables the controls,
 * binds the trace and tells the listener. Edits go to the meter, and the list learns of them
 * through the follower. The pop-up is filled as a whole by reload, which has to run once it is
 * made.
 */
#include "meters/window/MeterTraceList.h"

#include "foundation/observation/ZEPObservable.h"
#include "foundation/text/ZEPLocalizedString.h"
#include "meters/model/Meter.h"
#include "meters/model/MeterCompanionNames.h"
#include "meters/model/MeterTrace.h"

#include <QComboBox>
#include <QPushButton>

namespace {

std::shared_ptr<MeterTrace> listedTraceOfObject(const QVariant &object)
{
    // Null when the variant holds no trace, as with an empty pop-up.
    return object.value<std::shared_ptr<MeterTrace>>();
}

QPushButton *traceListButton(const QString &name, const QString &title)
{
    auto *button = new QPushButton(title);
    button->setObjectName(name);
    button->setAutoDefault(false);
    return button;
}

} // namespace

MeterTraceList::MeterTraceList()
    : follower_(MeterTrace::Key::name,
                {[this](const ZEPIndexes &indexes, const Traces &traces) { tracesInserted(traces, indexes); },
                 [this](const ZEPIndexes &indexes, const Traces &traces) { tracesRemoved(traces, indexes); },
                 [this](MeterTrace &trace) { nameDidChange(trace); }})
{
}

MeterTraceList::~MeterTraceList() = default;

void MeterTraceList::setListed(std::function<bool(const MeterTrace &)> listed)
{
    listed_ = std::move(listed);
}

void MeterTraceList::setPreferred(std::function<std::shared_ptr<MeterTrace>()> preferred)
{
    preferred_ = std::move(preferred);
}

void MeterTraceList::setNewTraceSetup(std::function<void(MeterTrace &)> setup)
{
    newTraceSetup_ = std::move(setup);
}

bool MeterTraceList::isListed(const MeterTrace &trace) const
{
    return !listed_ || listed_(trace);
}

std::shared_ptr<MeterTrace> MeterTraceList::preferred() const
{
    // A set chooser has the last word, even with null; the first listed trace is the choice only
    // without one.
    if (preferred_)
        return preferred_();
    if (meter_)
        for (const auto &trace : meter_->traces())
            if (trace && isListed(*trace))
                return trace;
    return nullptr;
}

// MARK: - The meter's traces

void MeterTraceList::setMeter(Meter *meter)
{
    // The current trace goes first, so the bindings and controls let go of it while the old meter
    // is still followed.
    setCurrent(nullptr);
    follower_.clear();
    meter_ = meter;
    if (meter)
        follower_.follow(*meter, Meter::Key::traces, meter->traces());
}

void MeterTraceList::nameDidChange(const MeterTrace &trace)
{
    if (const int item = popupItem(&trace); item >= 0)
        popup_->setItemText(item, trace.name());
    // A trace that is not listed has no pop-up item, yet its new name is still reported, with its
    // index among the meter's traces.
    if (listener_.renamed && meter_)
        if (const qint64 index = meter_->indexOfObjectInTraces(&trace); index >= 0)
            listener_.renamed(quint64(index));
}

void MeterTraceList::tracesRemoved(const Traces &traces, const ZEPIndexes &indexes)
{
    for (const auto &trace : traces) {
        if (!trace)
            continue;
        // Dropped before the item goes, so the bindings do not stay on a trace that has left the
        // meter.
        if (trace == current())
            setCurrent(nullptr);
        if (const int item = popupItem(trace.get()); item >= 0)
            popup_->removeItem(item);
    }
    if (listener_.removed)
        listener_.removed(indexes);
}

void MeterTraceList::tracesInserted(const Traces &traces, const ZEPIndexes &indexes)
{
    std::shared_ptr<MeterTrace> firstListed;
    for (const auto &trace : traces) {
        if (!trace || !isListed(*trace))
            continue;
        // The position comes from the meter's order, not from the order of insertion.
        if (popup_)
            popup_->insertItem(popupPosition(*trace), trace->name(), QVariant::fromValue(trace));
        if (!firstListed)
            firstListed = trace;
    }
    if (listener_.inserted)
        listener_.inserted(indexes);
    // A current trace stays; only an empty choice takes the first listed newcomer, or remains
    // empty if none is listed.
    if (!current())
        setCurrent(firstListed);
}

// Listed traces stand in the pop-up in the meter's order.
int MeterTraceList::popupPosition(const MeterTrace &trace) const
{
    // Counts the listed traces before this one: in A, X, B with X not listed, B gets position 1.
    int position = 0;
    if (meter_)
        for (const auto &listed : meter_->traces()) {
            if (listed.get() == &trace)
                break;
            if (listed && isListed(*listed))
                ++position;
        }
    return position;
}

int MeterTraceList::popupItem(const MeterTrace *trace) const
{
    if (!popup_ || !trace)
        return -1;
    // Compared by identity, since two traces may share a name.
    for (int item = 0; item < popup_->count(); ++item)
        if (listedTraceOfObject(popup_->itemData(item)).get() == trace)
            return item;
    return -1;
}

// MARK: - The current trace

void MeterTraceList::setCurrent(const std::shared_ptr<MeterTrace> &trace)
{
    // Choosing the same trace again does nothing; reload calls show itself to force a refresh.
    if (trace != current())
        show(trace);
}

void MeterTraceList::show(const std::shared_ptr<MeterTrace> &trace)
{
    current_ = trace;
    // Enabled first: a control whose state follows a setting (a field the
    // filter type does not read) settles it as the model shows.
    enableControls(bool(trace));
    bindings_.setModel(trace.get());
    // A trace without an item gives -1, which leaves the pop-up with no selection.
    if (trace && popup_)
        popup_->setCurrentIndex(popupItem(trace.get()));
    if (listener_.currentChanged)
        listener_.currentChanged(trace.get());
}

void MeterTraceList::addControl(QWidget *control)
{
    controls_.append(control);
    // Later changes come through enableControls; this sets the state for a control added after the
    // trace was chosen.
    if (control)
        control->setEnabled(bool(current()));
}

QList<QWidget *> MeterTraceList::controls() const
{
    QList<QWidget *> controls;
    for (QWidget *bound : bindings_.widgets())
        if (bound)
            controls.append(bound);
    for (const QPointer<QWidget> &control : controls_)
        if (control)
            controls.append(control);
    return controls;
}

void MeterTraceList::enableControls(bool enabled)
{
    for (QWidget *control : controls())
        control->setEnabled(enabled);
}

// MARK: - The controls

QComboBox *MeterTraceList::makePopup()
{
    auto *popup = new QComboBox;
    popup->setObjectName(QStringLiteral("tracesPopup"));
    // The activated signal comes from the user's choice only, so setCurrentIndex in show does not
    // lead back here.
    connect(popup, &QComboBox::activated, this,
            [this, popup] { setCurrent(listedTraceOfObject(popup->currentData())); });
    popup_ = popup;
    return popup;
}

QPushButton *MeterTraceList::makeAddButton(const QString &title)
{
    auto *button = traceListButton(QStringLiteral("addTraceButton"), title);
    connect(button, &QPushButton::clicked, this, [this] { addTrace(); });
    return button;
}

QPushButton *MeterTraceList::makeRemoveButton(const QString &title)
{
    auto *button = traceListButton(QStringLiteral("removeTraceButton"), title);
    connect(button, &QPushButton::clicked, this, [this] { removeTrace(); });
    // Registered as a control so that it is off without a current trace; the add button is not,
    // because adding needs none.
    addControl(button);
    return button;
}

QPushButton *MeterTraceList::makeClearButton(const QString &title)
{
    auto *button = traceListButton(QStringLiteral("traceClearButton"), title);
    connect(button, &QPushButton::clicked, this, [this] { clearTrace(); });
    addControl(button);
    return button;
}

void MeterTraceList::reload()
{
    if (popup_) {
        popup_->clear();
        if (meter_)
            for (const auto &trace : meter_->traces())
                if (trace && isListed(*trace))
                    popup_->addItem(trace->name(), QVariant::fromValue(trace));
    }
    // Calls show and not setCurrent, as even an unchanged trace needs its item selected again in
    // the refilled pop-up.
    show(preferred());
}

// MARK: - Edits

void MeterTraceList::addTrace()
{
    if (!meter_)
        return;
    const QString traceClass = MeterCompanionNames::trace(meter_->className());
    const auto trace = MeterTrace::traceWithClassName(traceClass);
    if (!trace)
        return;
    trace->setName(ZEPLocalizedString(traceClass + QStringLiteral("_newTraceName")));
    // Runs before the trace joins the meter, because tracesInserted asks isListed and reads the
    // name.
    if (newTraceSetup_)
        newTraceSetup_(*trace);
    meter_->insertObject(trace, meter_->countOfTraces());
    // Needed when another trace was current, which tracesInserted leaves in place.
    setCurrent(trace);
}

void MeterTraceList::removeTrace()
{
    // The copy keeps the trace alive while the meter lets it go.
    const auto trace = current();
    if (!meter_ || !trace)
        return;
    const qint64 index = meter_->indexOfObjectInTraces(trace.get());
    if (index < 0)
        return;
    meter_->removeObjectFromTracesAtIndex(quint64(index));
    // tracesRemoved leaves no current trace; another is picked only if this flag asks for it.
    if (choosesAfterRemoval_)
        setCurrent(preferred());
}

void MeterTraceList::clearTrace()
{
    if (const auto trace = current())
        trace->clearUnderTracesLock();
}
