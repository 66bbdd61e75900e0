#include "preferences/BallisticsPreferencesPane.h"

#include "foundation/ZEPClassRegistry.h"
#include "meters/settings/ApplicationLists.h"
#include "meters/settings/Ballistic.h"
#include "preferences/ListPaneNames.h"
#include "ui/ZEPSettingFieldControls.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>

#include <cmath>

ZEP_REGISTER_CLASS(ZEPPreferencesPane, BallisticsPreferencesPane)

namespace {

using Kind = ZEPNumberFieldSettingControl::Kind;

// An amount is a factor; the pane shows it as the attenuation in dB.
double attenuationForAmount(double amount)
{
    return -20 * std::log10(amount);
}

double amountForAttenuation(double decibels)
{
    return std::pow(10.0, decibels / -20);
}

ZEPSettingBinding::Conversion amountConversion(double (Ballistic::*get)() const, void (Ballistic::*set)(double))
{
    return ZEPSettingBinding::conversion<Ballistic>(
        [get](const Ballistic &ballistic) { return QVariant(attenuationForAmount((ballistic.*get)())); },
        [set](Ballistic &ballistic, const QVariant &value) {
            const double amount = amountForAttenuation(value.toDouble());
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
    auto *listColumn = new QVBoxLayout;
    table_ = new QListWidget;
    addButton_ = new QPushButton(QStringLiteral("+"));
    removeButton_ = new QPushButton(QStringLiteral("−"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(addButton_);
    buttons->addWidget(removeButton_);
    buttons->addStretch(1);
    listColumn->addWidget(table_);
    listColumn->addLayout(buttons);
    layout->addLayout(listColumn);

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

    connect(table_, &QListWidget::currentRowChanged, this, &BallisticsPreferencesPane::update);
    connect(table_, &QListWidget::itemChanged, this, &BallisticsPreferencesPane::nameChanged);
    connect(addButton_, &QPushButton::clicked, this, &BallisticsPreferencesPane::addBallistic);
    connect(removeButton_, &QPushButton::clicked, this, &BallisticsPreferencesPane::removeBallistic);
    if (ApplicationLists *lists = context().lists)
        listObservation_ = lists->observe(ApplicationLists::Key::ballistics,
                                          [this](const ZEPObservedChange &change) { listChanged(change); });
    reloadTable();
    update();
    return view;
}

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
    return ballisticBindings_.bind<ZEPNumberFieldSettingControl>(
        field, key, amount ? amountConversion(get, set) : ZEPSettingBinding::property(get, set), Kind::Real);
}

void BallisticsPreferencesPane::paneDidBecomeFront()
{
    table_->setFocus();
    update();
}

std::shared_ptr<Ballistic> BallisticsPreferencesPane::selectedBallistic() const
{
    const int row = table_->currentRow();
    const ApplicationLists *lists = context().lists;
    if (!lists || row < 0 || quint64(row) >= lists->countOfBallistics())
        return nullptr;
    return lists->objectInBallisticsAtIndex(quint64(row));
}

void BallisticsPreferencesPane::update()
{
    shown_ = selectedBallistic();
    ballisticBindings_.setModel(shown_.get());
    const bool editable = shown_ && shown_->isCustom();
    for (QLineEdit *field : {riseAmountText_, riseTimeText_, holdTimeText_, fallAmountText_, fallTimeText_})
        field->setReadOnly(!editable);
    removeButton_->setEnabled(editable);
    addButton_->setEnabled(context().lists != nullptr);
}

void BallisticsPreferencesPane::reloadTable()
{
    const QSignalBlocker quiet(table_);
    table_->clear();
    if (!context().lists)
        return;
    for (const auto &ballistic : context().lists->ballistics()) {
        auto *item = new QListWidgetItem(localizedEntryName(QStringLiteral("Ballistic"), ballistic->identifier()));
        if (ballistic->isCustom())
            item->setFlags(item->flags() | Qt::ItemIsEditable);
        table_->addItem(item);
    }
}

void BallisticsPreferencesPane::listChanged(const ZEPObservedChange &change)
{
    reloadTable();
    if (change.kind == ZEPObservedChange::Kind::Insertion && !change.indexes.isEmpty()) {
        // A new ballistic is selected at once, and only it.
        table_->setCurrentRow(int(change.indexes.first()));
        table_->scrollToItem(table_->currentItem());
    } else {
        table_->setCurrentRow(-1);
    }
    update();
}

void BallisticsPreferencesPane::nameChanged(QListWidgetItem *item)
{
    const ApplicationLists *lists = context().lists;
    const int row = table_->row(item);
    if (!lists || row < 0 || quint64(row) >= lists->countOfBallistics())
        return;
    const auto ballistic = lists->objectInBallisticsAtIndex(quint64(row));
    if (!ballistic->isCustom())
        return;
    ballistic->setIdentifier(item->text());
    // The list may have made the name unique.
    const QSignalBlocker quiet(table_);
    item->setText(localizedEntryName(QStringLiteral("Ballistic"), ballistic->identifier()));
}

void BallisticsPreferencesPane::addBallistic()
{
    ApplicationLists *lists = context().lists;
    if (!lists)
        return;
    auto ballistic = Ballistic::ballistic();
    ballistic->setIdentifier(QStringLiteral("New Ballistic"));
    ballistic->setCustom(true);
    lists->insertObject(ballistic, lists->countOfBallistics());
}

void BallisticsPreferencesPane::removeBallistic()
{
    ApplicationLists *lists = context().lists;
    const int row = table_->currentRow();
    if (!lists || row < 0 || quint64(row) >= lists->countOfBallistics())
        return;
    if (lists->objectInBallisticsAtIndex(quint64(row))->isCustom())
        lists->removeObjectFromBallisticsAtIndex(quint64(row));
}
