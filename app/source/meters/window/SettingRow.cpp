/*
 * Describes settings rows as stored functions: one makes the widget, another wraps it in a binding
 * kind. The factories fill these in, and make() runs them later, except that control() takes a
 * widget that already exists. make() creates the widget, names it, runs the ready functions and
 * then adds a binding for each key. The modifiers change the row in place and return it by move,
 * so they chain on a temporary and must come before make().
 */
#include "meters/window/SettingRow.h"

#include "meters/settings/BallisticsPopUpButton.h"
#include "meters/settings/BundlesPopUpButton.h"
#include "meters/settings/GradientsPopUpButton.h"
#include "meters/settings/ListPopUpSettingControls.h"
#include "meters/window/PopoverPageBuilder.h"
#include "ui/settings/ZEPSettingBindings.h"
#include "ui/settings/ZEPSettingButtonControls.h"
#include "ui/settings/ZEPSettingFieldControls.h"
#include "ui/settings/ZEPSettingPopUpControl.h"
#include "ui/settings/ZEPSettingSliderControl.h"
#include "widgets/ColorWell.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSlider>

namespace {

// A control kind that does what another does and, after each value it
// shows, hands its widget and the value on.
class ShowingFollowedControl : public ZEPSettingControl
{
public:
    ShowingFollowedControl(std::unique_ptr<ZEPSettingControl> inner, SettingRow::Shown after)
        : inner_(std::move(inner)), after_(std::move(after))
    {
    }

    std::optional<QVariant> value() const override { return inner_->value(); }
    void show(const QVariant &value) override
    {
        // The inner control shows the value first, so the callback finds the widget already up to
        // date.
        inner_->show(value);
        if (QWidget *shown = inner_->widget())
            after_(shown, value);
    }
    QWidget *widget() const override { return inner_->widget(); }

protected:
    QMetaObject::Connection connectEdit(std::function<void()> edited) override
    {
        // The inner kind keeps the connection and replaces it on the next call.
        inner_->onEdit(std::move(edited));
        return {};
    }

private:
    // Owned by the wrapper; reading, showing and edits all go through it.
    std::unique_ptr<ZEPSettingControl> inner_;
    SettingRow::Shown after_;
};

using NumberKind = ZEPNumberFieldSettingControl::Kind;

// Segments are a row of buttons: the row is what is enabled with the
// other bound controls.
class SegmentsSettingControl : public ZEPButtonGroupSettingControl
{
public:
    // The group is searched for among the row's descendants, so it must already have been placed
    // under the row. The row itself must not be null, while a row without a group passes a null
    // group on.
    explicit SegmentsSettingControl(QWidget *row)
        : ZEPButtonGroupSettingControl(row->findChild<QButtonGroup *>()), row_(row)
    {
    }

    QWidget *widget() const override { return row_; }

private:
    // Becomes null when the row is deleted, so widget() does not return a dangling pointer.
    QPointer<QWidget> row_;
};

// Makes a function that builds a Kind over the widget, with the extra arguments after it, such as
// stepsPerUnit for a slider. They are captured by value because the function outlives this call.
// The static_cast is unchecked, so Widget must match what the row's Maker returns.
template <class Kind, class Widget, class... Arguments>
SettingRow::KindMaker kindOf(Arguments... arguments)
{
    return
        [arguments...](QWidget *widget) { return std::make_unique<Kind>(static_cast<Widget *>(widget), arguments...); };
}

// The widget is made without a parent, so whoever calls make() has to give it one or delete it.
template <class Widget>
SettingRow::Maker plain()
{
    return [](const PopoverPageBuilder &) { return new Widget; };
}

} // namespace

// The label is kept as a pointer and not copied, so its text must outlive the row, as a string
// literal does.
SettingRow::SettingRow(const char *label, QString name, Maker make, KindMaker kind, QString key, Conversion conversion)
    : label_(label),
      name_(std::move(name)),
      make_(std::move(make)),
      kind_(std::move(kind)),
      key_(std::move(key)),
      conversion_(std::move(conversion))
{
}

SettingRow SettingRow::text(const char *label, QString name, QString key, Conversion conversion)
{
    return {label,          std::move(name),      plain<QLineEdit>(), kindOf<ZEPTextFieldSettingControl, QLineEdit>(),
            std::move(key), std::move(conversion)};
}

SettingRow SettingRow::number(const char *label, QString name, QString key, Conversion conversion)
{
    return {label,
            std::move(name),
            plain<QLineEdit>(),
            kindOf<ZEPNumberFieldSettingControl, QLineEdit>(NumberKind::Real),
            std::move(key),
            std::move(conversion)};
}

SettingRow SettingRow::count(const char *label, QString name, QString key, Conversion conversion)
{
    return {label,
            std::move(name),
            [](const PopoverPageBuilder &) { return PopoverPageBuilder::countField(); },
            kindOf<ZEPNumberFieldSettingControl, QLineEdit>(NumberKind::Count),
            std::move(key),
            std::move(conversion)};
}

// titlePrefix is captured as a bare pointer and read when the widget is made, so it too must live
// that long.
SettingRow SettingRow::names(const char *label, QString name, const char *titlePrefix, QStringList names, QString key,
                             Conversion conversion)
{
    return {label,
            std::move(name),
            [titlePrefix, names = std::move(names)](const PopoverPageBuilder &strings) {
                return strings.namesPopup(nullptr, titlePrefix, names);
            },
            kindOf<ZEPPopUpSettingControl, QComboBox>(),
            std::move(key),
            std::move(conversion)};
}

SettingRow SettingRow::popup(const char *label, QString name, QList<std::pair<QString, QVariant>> items, QString key,
                             Conversion conversion)
{
    return {label,
            std::move(name),
            [items = std::move(items)](const PopoverPageBuilder &strings) {
                auto *popup = new QComboBox;
                // addItem() keeps the object as the item's data, apart from its title, so the
                // value does not depend on the wording of the strings table.
                for (const auto &[titleKey, object] : items)
                    popup->addItem(strings.text(titleKey), object);
                return popup;
            },
            kindOf<ZEPPopUpSettingControl, QComboBox>(),
            std::move(key),
            std::move(conversion)};
}

SettingRow SettingRow::checkBox(const char *titleKey, QString name, QString key, Conversion conversion)
{
    // The label is null because the check box carries its own title.
    return {nullptr,
            std::move(name),
            [titleKey](const PopoverPageBuilder &strings) { return strings.checkBox(nullptr, titleKey); },
            kindOf<ZEPCheckBoxSettingControl, QCheckBox>(),
            std::move(key),
            std::move(conversion)};
}

SettingRow SettingRow::slider(const char *label, QString name, double minimum, double maximum, double stepsPerUnit,
                              QString key, Conversion conversion)
{
    // The same stepsPerUnit goes to the slider and to its binding kind, which must agree on the
    // scale. A range of 0 to 2 with 10 steps per unit spans 20 steps.
    return {label,
            std::move(name),
            [minimum, maximum, stepsPerUnit](const PopoverPageBuilder &) {
                return PopoverPageBuilder::slider(nullptr, minimum, maximum, stepsPerUnit);
            },
            kindOf<ZEPSettingSliderControl, QSlider>(stepsPerUnit),
            std::move(key),
            std::move(conversion)};
}

SettingRow SettingRow::segments(const char *label, QString name, QList<const char *> titleKeys, QString key,
                                Conversion conversion)
{
    // Copied before name is moved into the result below: braced initialisers run from left to
    // right, so the later lambda would capture a moved-from name. The lambda owns the bytes, which
    // keeps constData() valid during the call.
    const QByteArray segmentName = name.toLatin1();
    return {label,
            std::move(name),
            [segmentName, titleKeys = std::move(titleKeys)](const PopoverPageBuilder &strings) {
                return strings.segments(segmentName.constData(), titleKeys).row;
            },
            buttonGroupKind(),
            std::move(key),
            std::move(conversion)};
}

SettingRow::KindMaker SettingRow::buttonGroupKind()
{
    return [](QWidget *row) { return std::make_unique<SegmentsSettingControl>(row); };
}

SettingRow SettingRow::bundles(const char *label, QString name, QString key, Conversion conversion)
{
    return {label,
            std::move(name),
            plain<BundlesPopUpButton>(),
            [](QWidget *popup) { return ListPopUpSettingControls::bundles(static_cast<BundlesPopUpButton *>(popup)); },
            std::move(key),
            std::move(conversion)};
}

SettingRow SettingRow::ballistics(const char *label, QString name, QString key, Conversion conversion)
{
    return {label,
            std::move(name),
            plain<BallisticsPopUpButton>(),
            [](QWidget *popup) {
                return ListPopUpSettingControls::ballistics(static_cast<BallisticsPopUpButton *>(popup));
            },
            std::move(key),
            std::move(conversion)};
}

SettingRow SettingRow::gradients(const char *label, QString name, QString key, Conversion conversion)
{
    return {
        label,
        std::move(name),
        plain<GradientsPopUpButton>(),
        [](QWidget *popup) { return ListPopUpSettingControls::gradients(static_cast<GradientsPopUpButton *>(popup)); },
        std::move(key),
        std::move(conversion)};
}

SettingRow SettingRow::colorWell(const char *label, QString name, QString key, Conversion conversion)
{
    return {label,          std::move(name),      plain<ColorWell>(), kindOf<ColorWellSettingControl, ColorWell>(),
            std::move(key), std::move(conversion)};
}

SettingRow SettingRow::control(const char *label, QWidget *widget)
{
    // If the widget is deleted before the row is made, this turns null and make() returns null.
    QPointer<QWidget> made(widget);
    // Without a kind and a key, make() returns the widget before it adds any binding.
    return {label, QString(), [made](const PopoverPageBuilder &) { return made.data(); }, nullptr, QString(), {}};
}

SettingRow SettingRow::alsoBoundTo(QString key) &&
{
    // Extra keys count only in a row that has a main key, since make() returns early when that one
    // is empty.
    otherKeys_.append(std::move(key));
    return std::move(*this);
}

SettingRow SettingRow::afterShowing(Shown after) &&
{
    // Wrapping an empty kind would make it test as set and throw when called, so a row without one
    // stays as it is. Calling this twice nests the wrappers, and the callback added first runs
    // first.
    if (kind_)
        kind_ = [inner = std::move(kind_), after = std::move(after)](QWidget *widget) {
            return std::unique_ptr<ZEPSettingControl>(new ShowingFollowedControl(inner(widget), after));
        };
    return std::move(*this);
}

SettingRow SettingRow::readied(std::function<void(QWidget *)> ready) &&
{
    addReady(std::move(ready));
    return std::move(*this);
}

// Chains onto the earlier functions instead of replacing them, so keep() and readied() take effect
// in the order they were called. The function from keep() holds the address of its handle, so the
// handle must still exist when make() runs.
void SettingRow::addReady(std::function<void(QWidget *)> ready)
{
    ready_ = [earlier = std::move(ready_), ready = std::move(ready)](QWidget *widget) {
        // Empty for the first function added.
        if (earlier)
            earlier(widget);
        ready(widget);
    };
}

SettingRow SettingRow::noted(const char *noteKey) &&
{
    note_ = noteKey;
    return std::move(*this);
}

QWidget *SettingRow::make(const PopoverPageBuilder &strings, ZEPSettingBindings &bindings) const
{
    QWidget *widget = make_(strings);
    if (!widget)
        return nullptr;
    // A row without a name leaves the object name alone, so a widget passed to control() keeps its
    // own.
    if (!name_.isEmpty())
        widget->setObjectName(name_);
    // Runs before binding, so ranges are set and kept handles filled before a binding can show a
    // value or call an afterShowing() callback.
    if (ready_)
        ready_(widget);
    if (!kind_ || key_.isEmpty())
        return widget;
    // kind_ is called once per key, so each binding owns a separate control over the one shared
    // widget. A row with one extra key adds two bindings, and an afterShowing() callback is
    // wrapped into both.
    bindings.add(kind_(widget), key_, conversion_);
    for (const QString &key : otherKeys_)
        bindings.add(kind_(widget), key, conversion_);
    return widget;
}
