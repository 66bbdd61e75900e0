/*
 * Shows the shared list of ballistics beside five number fields that edit the selected one. The
 * list widget reaches the ballistics through the functions of entries(), and each selection change
 * runs update(), which points the field bindings at the newly selected ballistic. The fields then
 * read and write that object directly, with amounts converted between factor and decibels on the
 * way. Without shared lists the pane still builds, but shows no rows and cannot add any.
 */
#include "preferences/BallisticsPreferencesPane.h"

#include "foundation/system/ZEPClassRegistry.h"
#include "foundation/text/ZEPLocalizedString.h"
#include "meters/settings/ApplicationLists.h"
#include "meters/settings/Ballistic.h"
#include "ui/settings/ZEPSettingFieldControls.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <cmath>

ZEP_REGISTER_CLASS(ZEPPreferencesPane, BallisticsPreferencesPane)

namespace {

using Kind = ZEPNumberFieldSettingControl::Kind;

// An amount is a factor; the pane shows it as the attenuation in dB.
double attenuationForAmount(double amount)
{
    return -20 * std::log10(amount);
}

// The attenuation as the field shows it: to a hundredth of a dB, as a
// factor read from a file or typed in need not come out round (0.333 is
// 9.551115 dB).
double shownAttenuation(double amount)
{
    return std::round(attenuationForAmount(amount) * 100) / 100;
}

// The inverse of attenuationForAmount: 20 dB gives 0.1, 0 dB gives 1, and a negative attenuation
// gives a factor above 1.
double amountForAttenuation(double decibels)
{
    return std::pow(10.0, decibels / -20);
}

// Builds the two-way conversion for one amount from its getter and setter. Reading rounds and
// writing does not, so the write side first compares the value with what the field already shows.
// For a factor of 0.333 the field shows 9.55; confirming that unchanged would otherwise store
// about 0.33304.
ZEPSettingBinding::Conversion amountConversion(double (Ballistic::*get)() const, void (Ballistic::*set)(double))
{
    return ZEPSettingBinding::conversion<Ballistic>(
        [get](const Ballistic &ballistic) { return QVariant(shownAttenuation((ballistic.*get)())); },
        [get, set](Ballistic &ballistic, const QVariant &value) {
            // Confirmed as shown: the exact factor stays.
            if (value.toDouble() == shownAttenuation((ballistic.*get)()))
                return true;
            const double amount = amountForAttenuation(value.toDouble());
            // A large negative attenuation overflows: -10000 dB asks for 10 to the 500th, which is
            // infinite. Returning before the setter leaves the ballistic as it was.
            if (!std::isfinite(amount))
                return false;
            (ballistic.*set)(amount);
            return true;
        });
}

} // namespace

BallisticsPreferencesPane::~BallisticsPreferencesPane() = default;

QWidget *BallisticsPreferencesPane::loadView()
{
    auto *view = new QWidget;
    auto *layout = new QHBoxLayout(view);
    list_ = new PreferencesEntryList(QStringLiteral("Ballistic"), entries(), this);
    layout->addWidget(list_->widget());

    auto *form = new QFormLayout;
    riseAmountText_ = makeField(Ballistic::Key::riseAmount, true);
    riseTimeText_ = makeField(Ballistic::Key::riseTime, false);
    holdTimeText_ = makeField(Ballistic::Key::holdTime, false);
    fallAmountText_ = makeField(Ballistic::Key::fallAmount, true);
    fallTimeText_ = makeField(Ballistic::Key::fallTime, false);
    const auto label = [](const char *key) {
        return ZEPLocalizedString(QStringLiteral("BallisticsPreferencesPane_") + QLatin1String(key));
    };
    form->addRow(label("riseAmount"), riseAmountText_);
    form->addRow(label("riseTime"), riseTimeText_);
    form->addRow(label("holdTime"), holdTimeText_);
    form->addRow(label("fallAmount"), fallAmountText_);
    form->addRow(label("fallTime"), fallTimeText_);
    layout->addLayout(form);

    connect(list_, &PreferencesEntryList::selectionChanged, this, &BallisticsPreferencesPane::update);
    // The list widget is told of changes made to the shared list, including those its own add and
    // remove functions cause.
    if (ApplicationLists *lists = context().lists)
        listObservation_ = lists->observe(ApplicationLists::Key::ballistics,
                                          [this](const ZEPObservedChange &change) { list_->entriesChanged(change); });
    // Sets the fields' read-only state and the add button before any selection change has come.
    update();
    return view;
}

// The functions are positional: count, identifier, whether a row may be edited, rename, add,
// remove. Those that take a row through ballisticAt do not check for missing lists; they rely on
// the count of 0 given in that case.
PreferencesEntryList::Entries BallisticsPreferencesPane::entries()
{
    ApplicationLists *lists = context().lists;
    return {[lists] { return lists ? int(lists->countOfBallistics()) : 0; },
            [this](int row) { return ballisticAt(row)->identifier(); },
            [this](int row) { return ballisticAt(row)->isCustom(); },
            [this](int row, const QString &identifier) { ballisticAt(row)->setIdentifier(identifier); },
            [lists] {
                // Named and marked custom before it is inserted, so whoever observes the list
                // finds it complete and editable. Inserting at the count puts it last.
                auto ballistic = Ballistic::ballistic();
                ballistic->setIdentifier(QStringLiteral("New Ballistic"));
                ballistic->setCustom(true);
                lists->insertObject(ballistic, lists->countOfBallistics());
            },
            [lists](int row) { lists->removeObjectFromBallisticsAtIndex(quint64(row)); }};
}

// Needs the shared lists and a valid row; callers check for both, or get the row from the list
// widget.
std::shared_ptr<Ballistic> BallisticsPreferencesPane::ballisticAt(int row) const
{
    return context().lists->objectInBallisticsAtIndex(quint64(row));
}

QListWidget *BallisticsPreferencesPane::table() const
{
    return list_->table();
}

QPushButton *BallisticsPreferencesPane::addButton() const
{
    return list_->addButton();
}

QPushButton *BallisticsPreferencesPane::removeButton() const
{
    return list_->removeButton();
}

// Makes one field and binds it to the property named by the key. The key picks the accessors,
// names the widget and identifies the binding, so a new property needs an entry in the table
// below: at() throws for a key that is not there.
QLineEdit *BallisticsPreferencesPane::makeField(const QString &key, bool amount)
{
    using Setter = void (Ballistic::*)(double);
    using Getter = double (Ballistic::*)() const;
    static const std::map<QString, std::pair<Getter, Setter>> accessors{
        {Ballistic::Key::riseAmount, {&Ballistic::riseAmount, &Ballistic::setRiseAmount}},
        {Ballistic::Key::riseTime, {&Ballistic::riseTime, &Ballistic::setRiseTime}},
        {Ballistic::Key::holdTime, {&Ballistic::holdTime, &Ballistic::setHoldTime}},
        {Ballistic::Key::fallAmount, {&Ballistic::fallAmount, &Ballistic::setFallAmount}},
        {Ballistic::Key::fallTime, {&Ballistic::fallTime, &Ballistic::setFallTime}}};
    const auto [get, set] = accessors.at(key);
    auto *field = new QLineEdit;
    field->setObjectName(key + QStringLiteral("Text"));
    // Amounts go through the decibel conversion; times are bound to their property as they are.
    return ballisticBindings_.bind<ZEPNumberFieldSettingControl>(
        field, key, amount ? amountConversion(get, set) : ZEPSettingBinding::property(get, set), Kind::Real);
}

void BallisticsPreferencesPane::paneDidBecomeFront()
{
    list_->table()->setFocus();
    update();
}

void BallisticsPreferencesPane::update()
{
    const int row = list_->selectedRow();
    // The bindings get only a raw pointer, so the pane holds a share of the ballistic it shows,
    // even if the list drops it. A negative row means no selection and leaves the bindings without
    // a model.
    shown_ = row < 0 ? nullptr : ballisticAt(row);
    ballisticBindings_.setModel(shown_.get());
    const bool editable = shown_ && shown_->isCustom();
    // Read-only rather than disabled: a factory ballistic's values can still be selected and
    // copied.
    for (QLineEdit *field : {riseAmountText_, riseTimeText_, holdTimeText_, fallAmountText_, fallTimeText_})
        field->setReadOnly(!editable);
    list_->addButton()->setEnabled(context().lists != nullptr);
}
