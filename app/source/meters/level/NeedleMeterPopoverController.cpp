#include "meters/level/NeedleMeterPopoverController.h"

#include "foundation/ZEPLocalizedString.h"
#include "foundation/ZEPObservable.h"
#include "meters/filters/Filter.h"
#include "meters/level/NeedleMeter.h"
#include "meters/level/NeedleMeterTrace.h"
#include "meters/model/Meter.h"
#include "meters/settings/Ballistic.h"
#include "meters/settings/BallisticsPopUpButton.h"
#include "meters/settings/Bundle.h"
#include "meters/settings/BundlesPopUpButton.h"
#include "meters/settings/Gradient.h"
#include "meters/settings/GradientsPopUpButton.h"
#include "ui/ZEPPopUpButtonExtension.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>
#include <optional>

namespace {

const QString tracesKey = QStringLiteral("traces");
const QStringList meterKeys{QStringLiteral("name"), QStringLiteral("calibration"), QStringLiteral("labelSize")};
const QStringList traceKeys{QStringLiteral("bundle"),          QStringLiteral("name"),
                            QStringLiteral("enabled"),         QStringLiteral("hidden"),
                            QStringLiteral("combine"),         QStringLiteral("gain"),
                            QStringLiteral("measurement"),     QStringLiteral("ballistic"),
                            QStringLiteral("gradient"),        QStringLiteral("filterEnabled"),
                            QStringLiteral("filterClassName"), QStringLiteral("filterFrequency"),
                            QStringLiteral("filterBandwidth")};
// The keys a trace shares with the lamp section.
const QStringList LEDKeys{QStringLiteral("bundle"), QStringLiteral("ballistic"), QStringLiteral("gradient")};
const QStringList filterClassNames{
    QStringLiteral("LowpassFilter"),    QStringLiteral("HighpassFilter"),   QStringLiteral("BandpassFilter"),
    QStringLiteral("AWeightingFilter"), QStringLiteral("BWeightingFilter"), QStringLiteral("CWeightingFilter"),
    QStringLiteral("ITUR468Filter"),    QStringLiteral("LeqKFilter"),       QStringLiteral("LeqMFilter"),
    QStringLiteral("LeqRLBFilter"),     QStringLiteral("DCFilter")};

QString text(const QString &key)
{
    return ZEPLocalizedString(QStringLiteral("NeedleMeterPopoverController_") + key);
}

// A pop-up whose items carry the names, titled from the strings table.
QComboBox *namesPopup(const QStringList &names, const QString &titlePrefix)
{
    auto *popup = new QComboBox;
    for (const QString &name : names)
        popup->addItem(text(titlePrefix + name), name);
    return popup;
}

QString numberText(double value)
{
    return QLocale::c().toString(value, 'g', 7);
}

// The field's number; none for text that is no finite number.
std::optional<double> numberOfField(const QLineEdit &field)
{
    bool ok = false;
    const double value = QLocale::c().toDouble(field.text().trimmed(), &ok);
    return ok && std::isfinite(value) ? std::optional(value) : std::nullopt;
}

QString selectedName(const QComboBox &popup)
{
    return popup.currentData().toString();
}

void selectName(QComboBox *popup, const QString &name)
{
    if (popup)
        ZEPPopUpButtonExtension::selectItemWithRepresentedObject(*popup, name);
}

template <class Control, class Value>
void show(const QPointer<Control> &control, const Value &value)
{
    if (control)
        control->setValue(value);
}

QWidget *formPage(const std::initializer_list<std::pair<const char *, QWidget *>> &rows)
{
    auto *page = new QWidget;
    auto *form = new QFormLayout(page);
    for (const auto &[label, control] : rows)
        form->addRow(label ? text(QString::fromLatin1(label)) : QString(), control);
    return page;
}

} // namespace

NeedleMeterPopoverController::~NeedleMeterPopoverController()
{
    setMeter(nullptr);
}

// Observation

void NeedleMeterPopoverController::setMeter(Meter *meter)
{
    setCurrentTrace(nullptr);
    if (Meter *previous = this->meter()) {
        for (const auto &trace : previous->traces())
            endObservingTrace(*trace);
        previous->removeObserver(this);
    }
    MeterPopoverController::setMeter(meter);
    if (!meter)
        return;
    for (const QString &key : meterKeys)
        meter->addObserver(key, this, [this](const ZEPObservedChange &change) { meterDidChange(change); });
    meter->addObserver(tracesKey, this, [this](const ZEPObservedChange &change) { tracesDidChange(change); });
    for (const auto &trace : meter->traces())
        beginObservingTrace(*trace);
}

void NeedleMeterPopoverController::beginObservingTrace(MeterTrace &trace)
{
    for (const QString &key : traceKeys)
        trace.addObserver(key, this, [this](const ZEPObservedChange &change) { traceDidChange(change); });
}

void NeedleMeterPopoverController::endObservingTrace(MeterTrace &trace)
{
    trace.removeObserver(this);
}

void NeedleMeterPopoverController::meterDidChange(const ZEPObservedChange &)
{
    fillMeterControls();
}

void NeedleMeterPopoverController::traceDidChange(const ZEPObservedChange &change)
{
    const auto *notifying = dynamic_cast<const MeterTrace *>(change.object);
    if (!notifying)
        return;
    if (LEDKeys.contains(change.key) && isLEDTrace(*notifying)) {
        fillLEDSection();
        return;
    }
    fillTraceControl(change.key);
    if (change.key == QLatin1String("name") && outlets_.tracesPopup) {
        const int item = indexOfTraceItem(notifying);
        if (item >= 0)
            outlets_.tracesPopup->setItemText(item, notifying->name());
    }
}

void NeedleMeterPopoverController::tracesDidChange(const ZEPObservedChange &change)
{
    if (change.kind == ZEPObservedChange::Kind::Removal) {
        for (const QVariant &value : change.oldValues) {
            const auto trace = value.value<std::shared_ptr<MeterTrace>>();
            if (!trace)
                continue;
            endObservingTrace(*trace);
            if (trace == std::static_pointer_cast<MeterTrace>(currentTrace()))
                setCurrentTrace(nullptr);
            if (const int item = indexOfTraceItem(trace.get()); item >= 0)
                outlets_.tracesPopup->removeItem(item);
        }
    } else if (change.kind == ZEPObservedChange::Kind::Insertion) {
        for (const QVariant &value : change.newValues) {
            const auto trace = value.value<std::shared_ptr<MeterTrace>>();
            if (!trace)
                continue;
            beginObservingTrace(*trace);
            if (isLEDTrace(*trace))
                fillLEDSection();
            else
                appendTraceItem(trace);
        }
        if (!currentTrace())
            setCurrentTrace(preferredTrace());
    }
}

// Filling the controls

void NeedleMeterPopoverController::setView(QWidget *view)
{
    MeterPopoverController::setView(view);
    fillMeterControls();
    fillLEDSection();
    if (outlets_.tracesPopup) {
        outlets_.tracesPopup->clear();
        if (meter())
            for (const auto &trace : meter()->traces())
                if (!isLEDTrace(*trace))
                    appendTraceItem(trace);
    }
    // The controls are new: fill them even when the current trace stays.
    currentTrace_.reset();
    setTraceControlsEnabled(false);
    setCurrentTrace(preferredTrace());
}

void NeedleMeterPopoverController::fillMeterControls()
{
    const auto *needleMeter = dynamic_cast<const NeedleMeter *>(meter());
    if (!needleMeter)
        return;
    if (outlets_.nameText)
        outlets_.nameText->setText(needleMeter->name());
    if (outlets_.calibrationText)
        outlets_.calibrationText->setText(numberText(needleMeter->calibration()));
    selectName(outlets_.labelsPopup, needleMeter->labelSize());
}

void NeedleMeterPopoverController::fillLEDSection()
{
    const std::shared_ptr<NeedleMeterTrace> trace = LEDTrace();
    show(outlets_.LEDBundlePopup, trace ? trace->bundle() : nullptr);
    show(outlets_.LEDBallisticPopup, QVariant::fromValue(trace ? trace->ballistic() : nullptr));
    show(outlets_.LEDGradientPopup, trace ? trace->gradient() : nullptr);
}

void NeedleMeterPopoverController::fillTraceControl(const QString &key)
{
    const std::shared_ptr<NeedleMeterTrace> trace = currentTrace();
    if (!trace)
        return;
    const Outlets &o = outlets_;
    if (key == QLatin1String("bundle"))
        show(o.traceBundlePopup, trace->bundle());
    else if (key == QLatin1String("ballistic"))
        show(o.traceBallisticPopup, QVariant::fromValue(trace->ballistic()));
    else if (key == QLatin1String("gradient"))
        show(o.traceGradientPopup, trace->gradient());
    else if (key == QLatin1String("combine"))
        selectName(o.traceCombinePopup, trace->combine());
    else if (key == QLatin1String("measurement"))
        selectName(o.traceMeasurementPopup, trace->measurement());
    else if (key == QLatin1String("filterClassName"))
        selectName(o.traceFilterTypePopup, trace->filterClassName());
    else if (key == QLatin1String("gain") && o.traceGainText)
        o.traceGainText->setText(numberText(trace->gain()));
    else if (key == QLatin1String("filterFrequency") && o.traceFilterFrequencyText)
        o.traceFilterFrequencyText->setText(numberText(trace->filterFrequency()));
    else if (key == QLatin1String("filterBandwidth") && o.traceFilterBandwidthText)
        o.traceFilterBandwidthText->setText(numberText(trace->filterBandwidth()));
    else if (key == QLatin1String("name") && o.traceNameText)
        o.traceNameText->setText(trace->name());
    else if (key == QLatin1String("filterEnabled") && o.traceFilterEnabledButton)
        o.traceFilterEnabledButton->setChecked(trace->isFilterEnabled());
    else if (key == QLatin1String("enabled") && o.traceEnabledButton)
        o.traceEnabledButton->setChecked(trace->isEnabled());
    else if (key == QLatin1String("hidden") && o.traceHiddenButton)
        o.traceHiddenButton->setChecked(trace->isHidden());
}

void NeedleMeterPopoverController::fillTraceControls()
{
    for (const QString &key : traceKeys)
        fillTraceControl(key);
}

void NeedleMeterPopoverController::setTraceControlsEnabled(bool enabled)
{
    const Outlets &o = outlets_;
    for (QWidget *control : std::initializer_list<QWidget *>{
             o.traceBundlePopup, o.traceCombinePopup, o.traceGainText, o.traceMeasurementPopup, o.traceBallisticPopup,
             o.traceFilterEnabledButton, o.traceFilterTypePopup, o.traceFilterFrequencyText, o.traceFilterBandwidthText,
             o.traceNameText, o.traceGradientPopup, o.traceEnabledButton, o.traceHiddenButton, o.traceClearButton,
             o.removeTraceButton})
        if (control)
            control->setEnabled(enabled);
}

void NeedleMeterPopoverController::setCurrentTrace(const std::shared_ptr<NeedleMeterTrace> &trace)
{
    if (trace == currentTrace())
        return;
    currentTrace_ = trace;
    setTraceControlsEnabled(bool(trace));
    if (!trace)
        return;
    if (outlets_.tracesPopup)
        outlets_.tracesPopup->setCurrentIndex(indexOfTraceItem(trace.get()));
    fillTraceControls();
}

std::shared_ptr<NeedleMeterTrace> NeedleMeterPopoverController::preferredTrace() const
{
    return meter() ? std::dynamic_pointer_cast<NeedleMeterTrace>(meter()->objectInTracesAtIndex(0)) : nullptr;
}

void NeedleMeterPopoverController::appendTraceItem(const std::shared_ptr<MeterTrace> &trace)
{
    if (outlets_.tracesPopup)
        outlets_.tracesPopup->addItem(trace->name(), QVariant::fromValue(trace));
}

int NeedleMeterPopoverController::indexOfTraceItem(const MeterTrace *trace) const
{
    if (!outlets_.tracesPopup)
        return -1;
    for (int item = 0; item < outlets_.tracesPopup->count(); ++item)
        if (outlets_.tracesPopup->itemData(item).value<std::shared_ptr<MeterTrace>>().get() == trace)
            return item;
    return -1;
}

// Edits

void NeedleMeterPopoverController::itemChanged(QObject *sender)
{
    if (!sender || editMeter(sender) || editLEDTrace(sender))
        return;
    if (sender == outlets_.tracesPopup) {
        const auto trace = outlets_.tracesPopup->currentData().value<std::shared_ptr<MeterTrace>>();
        setCurrentTrace(std::dynamic_pointer_cast<NeedleMeterTrace>(trace));
        return;
    }
    editCurrentTrace(sender);
}

bool NeedleMeterPopoverController::editMeter(QObject *sender)
{
    auto *needleMeter = dynamic_cast<NeedleMeter *>(meter());
    const Outlets &o = outlets_;
    if (sender != o.nameText && sender != o.calibrationText && sender != o.labelsPopup)
        return false;
    if (!needleMeter)
        return true;
    if (sender == o.nameText) {
        needleMeter->setName(o.nameText->text());
    } else if (sender == o.calibrationText) {
        if (auto calibration = numberOfField(*o.calibrationText))
            needleMeter->setCalibration(*calibration);
        else
            fillMeterControls();
    } else {
        needleMeter->setLabelSize(selectedName(*o.labelsPopup));
    }
    return true;
}

bool NeedleMeterPopoverController::editLEDTrace(QObject *sender)
{
    const Outlets &o = outlets_;
    if (sender != o.LEDBundlePopup && sender != o.LEDBallisticPopup && sender != o.LEDGradientPopup)
        return false;
    const std::shared_ptr<NeedleMeterTrace> trace = LEDTrace();
    if (!trace) {
        fillLEDSection();
        return true;
    }
    if (sender == o.LEDBundlePopup)
        trace->setBundle(o.LEDBundlePopup->value());
    else if (sender == o.LEDBallisticPopup)
        trace->setBallistic(o.LEDBallisticPopup->value().value<std::shared_ptr<Ballistic>>());
    else
        trace->setGradient(o.LEDGradientPopup->value());
    return true;
}

bool NeedleMeterPopoverController::editCurrentTrace(QObject *sender)
{
    const std::shared_ptr<NeedleMeterTrace> trace = currentTrace();
    if (!trace)
        return false;
    const Outlets &o = outlets_;
    // A number field that holds no number shows the model's number again.
    auto number = [&](QLineEdit *field, const char *key) {
        auto value = numberOfField(*field);
        if (!value)
            fillTraceControl(QString::fromLatin1(key));
        return value;
    };
    if (sender == o.traceBundlePopup) {
        trace->setBundle(o.traceBundlePopup->value());
    } else if (sender == o.traceBallisticPopup) {
        trace->setBallistic(o.traceBallisticPopup->value().value<std::shared_ptr<Ballistic>>());
    } else if (sender == o.traceGradientPopup) {
        trace->setGradient(o.traceGradientPopup->value());
    } else if (sender == o.traceCombinePopup) {
        trace->setCombine(selectedName(*o.traceCombinePopup));
    } else if (sender == o.traceMeasurementPopup) {
        trace->setMeasurement(selectedName(*o.traceMeasurementPopup));
    } else if (sender == o.traceFilterTypePopup) {
        trace->setFilterClassName(selectedName(*o.traceFilterTypePopup));
    } else if (sender == o.traceGainText) {
        if (auto gain = number(o.traceGainText, "gain"))
            trace->setGain(*gain);
    } else if (sender == o.traceFilterFrequencyText) {
        if (auto frequency = number(o.traceFilterFrequencyText, "filterFrequency"))
            trace->setFilterFrequency(float(*frequency));
    } else if (sender == o.traceFilterBandwidthText) {
        if (auto bandwidth = number(o.traceFilterBandwidthText, "filterBandwidth"))
            trace->setFilterBandwidth(float(*bandwidth));
    } else if (sender == o.traceNameText) {
        trace->setName(o.traceNameText->text());
    } else if (sender == o.traceFilterEnabledButton) {
        trace->setFilterEnabled(o.traceFilterEnabledButton->isChecked());
    } else if (sender == o.traceEnabledButton) {
        trace->setEnabled(o.traceEnabledButton->isChecked());
    } else if (sender == o.traceHiddenButton) {
        trace->setHidden(o.traceHiddenButton->isChecked());
    } else {
        return false;
    }
    return true;
}

void NeedleMeterPopoverController::takeSelectedTabViewItemAtIndexFromSenderTag(QObject *sender)
{
    if (!sender || !outlets_.tracesTabView)
        return;
    outlets_.tracesTabView->setCurrentIndex(sender->property("tag").toInt());
    // Choosing the page already shown changes no page, but the click
    // turned its button off.
    tabViewDidSelectTabViewItem(outlets_.tracesTabView->currentIndex());
}

void NeedleMeterPopoverController::tabViewDidSelectTabViewItem(int index)
{
    for (QPushButton *button : {outlets_.tracesSourceButton.data(), outlets_.tracesFilterButton.data(),
                                outlets_.tracesDisplayButton.data(), outlets_.tracesControlButton.data()})
        if (button)
            button->setChecked(button->property("tag").toInt() == index);
}

void NeedleMeterPopoverController::addTrace()
{
    Meter *meter = this->meter();
    if (!meter)
        return;
    auto trace = std::dynamic_pointer_cast<NeedleMeterTrace>(
        MeterTrace::traceWithClassName(meter->className() + QStringLiteral("Trace")));
    if (!trace)
        return;
    trace->setName(ZEPLocalizedString(newTraceNameKey()));
    meter->insertObject(trace, meter->countOfTraces());
    setCurrentTrace(trace);
}

void NeedleMeterPopoverController::removeTrace()
{
    const std::shared_ptr<NeedleMeterTrace> trace = currentTrace();
    if (!trace || !meter())
        return;
    const qint64 index = meter()->indexOfObjectInTraces(trace.get());
    if (index >= 0)
        meter()->removeObjectFromTracesAtIndex(quint64(index));
    setCurrentTrace(preferredTrace());
}

void NeedleMeterPopoverController::clearTrace()
{
    if (const std::shared_ptr<NeedleMeterTrace> trace = currentTrace())
        trace->clearUnderTracesLock();
}

// Building the controls

QWidget *NeedleMeterPopoverController::makeControls()
{
    auto *controls = new QWidget;
    auto *layout = new QVBoxLayout(controls);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(makeMeterSection());
    if (hasLEDSection())
        layout->addWidget(makeLEDSection());
    layout->addWidget(makeTraceSection());
    setTraceControlsEnabled(false);
    return controls;
}

void NeedleMeterPopoverController::connectEditing(QObject *control)
{
    if (auto *field = qobject_cast<QLineEdit *>(control))
        connect(field, &QLineEdit::editingFinished, this, [this, field] { itemChanged(field); });
    else if (auto *popup = qobject_cast<QComboBox *>(control))
        connect(popup, &QComboBox::activated, this, [this, popup] { itemChanged(popup); });
    else if (auto *box = qobject_cast<QCheckBox *>(control))
        connect(box, &QCheckBox::clicked, this, [this, box] { itemChanged(box); });
}

QWidget *NeedleMeterPopoverController::makeMeterSection()
{
    Outlets &o = outlets_;
    o.nameText = new QLineEdit;
    o.calibrationText = new QLineEdit;
    o.labelsPopup =
        namesPopup({QStringLiteral("none"), QStringLiteral("small"), QStringLiteral("medium"), QStringLiteral("large")},
                   "labelSize_");
    for (QObject *control : {static_cast<QObject *>(o.nameText), static_cast<QObject *>(o.calibrationText),
                             static_cast<QObject *>(o.labelsPopup)})
        connectEditing(control);
    return formPage({{"name", o.nameText}, {"calibration", o.calibrationText}, {"labels", o.labelsPopup}});
}

QWidget *NeedleMeterPopoverController::makeLEDSection()
{
    Outlets &o = outlets_;
    o.LEDBundlePopup = new BundlesPopUpButton;
    o.LEDBallisticPopup = new BallisticsPopUpButton;
    o.LEDGradientPopup = new GradientsPopUpButton;
    auto *group = new QGroupBox(text("lamp"));
    auto *form = new QFormLayout(group);
    form->addRow(text("bundle"), o.LEDBundlePopup);
    form->addRow(text("ballistic"), o.LEDBallisticPopup);
    form->addRow(text("gradient"), o.LEDGradientPopup);
    for (QComboBox *popup :
         std::initializer_list<QComboBox *>{o.LEDBundlePopup, o.LEDBallisticPopup, o.LEDGradientPopup})
        connectEditing(popup);
    return group;
}

QWidget *NeedleMeterPopoverController::makeTraceSection()
{
    Outlets &o = outlets_;
    auto *section = new QWidget;
    auto *layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *chooser = new QHBoxLayout;
    o.tracesPopup = new QComboBox;
    connectEditing(o.tracesPopup);
    o.addTraceButton = new QPushButton(text("addTrace"));
    o.removeTraceButton = new QPushButton(text("removeTrace"));
    connect(o.addTraceButton, &QPushButton::clicked, this, [this] { addTrace(); });
    connect(o.removeTraceButton, &QPushButton::clicked, this, [this] { removeTrace(); });
    chooser->addWidget(o.tracesPopup, 1);
    chooser->addWidget(o.addTraceButton);
    chooser->addWidget(o.removeTraceButton);
    layout->addLayout(chooser);

    auto *tabButtons = new QHBoxLayout;
    const std::pair<QPointer<QPushButton> *, const char *> buttons[] = {{&o.tracesSourceButton, "sourceTab"},
                                                                        {&o.tracesFilterButton, "filterTab"},
                                                                        {&o.tracesDisplayButton, "displayTab"},
                                                                        {&o.tracesControlButton, "controlTab"}};
    int tag = 0;
    for (const auto &[field, title] : buttons) {
        auto *button = new QPushButton(text(QString::fromLatin1(title)));
        button->setCheckable(true);
        button->setAutoDefault(false);
        button->setProperty("tag", tag++);
        connect(button, &QPushButton::clicked, this,
                [this, button] { takeSelectedTabViewItemAtIndexFromSenderTag(button); });
        tabButtons->addWidget(button);
        *field = button;
    }
    layout->addLayout(tabButtons);

    o.tracesTabView = new QTabWidget;
    o.tracesTabView->tabBar()->hide();
    for (QWidget *page : {makeSourcePage(), makeFilterPage(), makeDisplayPage(), makeControlPage()})
        o.tracesTabView->addTab(page, QString());
    connect(o.tracesTabView, &QTabWidget::currentChanged, this,
            [this](int index) { tabViewDidSelectTabViewItem(index); });
    tabViewDidSelectTabViewItem(0);
    layout->addWidget(o.tracesTabView);
    return section;
}

QWidget *NeedleMeterPopoverController::makeSourcePage()
{
    Outlets &o = outlets_;
    o.traceBundlePopup = new BundlesPopUpButton;
    o.traceCombinePopup = namesPopup({QStringLiteral("sum"), QStringLiteral("average"), QStringLiteral("difference"),
                                      QStringLiteral("averageDifference")},
                                     "combine_");
    o.traceGainText = new QLineEdit;
    o.traceMeasurementPopup = namesPopup({QStringLiteral("peak"), QStringLiteral("rms"), QStringLiteral("aes17"),
                                          QStringLiteral("average"), QStringLiteral("fullScale")},
                                         "measurement_");
    o.traceBallisticPopup = new BallisticsPopUpButton;
    for (QWidget *control : std::initializer_list<QWidget *>{o.traceBundlePopup, o.traceCombinePopup, o.traceGainText,
                                                             o.traceMeasurementPopup, o.traceBallisticPopup})
        connectEditing(control);
    return formPage({{"bundle", o.traceBundlePopup},
                     {"combine", o.traceCombinePopup},
                     {"gain", o.traceGainText},
                     {"measurement", o.traceMeasurementPopup},
                     {"ballistic", o.traceBallisticPopup}});
}

QWidget *NeedleMeterPopoverController::makeFilterPage()
{
    Outlets &o = outlets_;
    o.traceFilterEnabledButton = new QCheckBox(text("filterEnabled"));
    QStringList filters;
    for (const QString &name : filterClassNames)
        if (FilterRegistry::shared().contains(name))
            filters << name;
    o.traceFilterTypePopup = namesPopup(filters, "filter_");
    o.traceFilterFrequencyText = new QLineEdit;
    o.traceFilterBandwidthText = new QLineEdit;
    for (QWidget *control : std::initializer_list<QWidget *>{o.traceFilterEnabledButton, o.traceFilterTypePopup,
                                                             o.traceFilterFrequencyText, o.traceFilterBandwidthText})
        connectEditing(control);
    return formPage({{nullptr, o.traceFilterEnabledButton},
                     {"filterType", o.traceFilterTypePopup},
                     {"filterFrequency", o.traceFilterFrequencyText},
                     {"filterBandwidth", o.traceFilterBandwidthText}});
}

QWidget *NeedleMeterPopoverController::makeDisplayPage()
{
    Outlets &o = outlets_;
    o.traceNameText = new QLineEdit;
    o.traceGradientPopup = new GradientsPopUpButton;
    for (QWidget *control : std::initializer_list<QWidget *>{o.traceNameText, o.traceGradientPopup})
        connectEditing(control);
    return formPage({{"traceName", o.traceNameText}, {"gradient", o.traceGradientPopup}});
}

QWidget *NeedleMeterPopoverController::makeControlPage()
{
    Outlets &o = outlets_;
    o.traceEnabledButton = new QCheckBox(text("enabled"));
    o.traceHiddenButton = new QCheckBox(text("hidden"));
    o.traceClearButton = new QPushButton(text("clear"));
    o.traceClearButton->setAutoDefault(false);
    connect(o.traceClearButton, &QPushButton::clicked, this, [this] { clearTrace(); });
    for (QWidget *control : std::initializer_list<QWidget *>{o.traceEnabledButton, o.traceHiddenButton})
        connectEditing(control);
    return formPage({{nullptr, o.traceEnabledButton}, {nullptr, o.traceHiddenButton}, {nullptr, o.traceClearButton}});
}
