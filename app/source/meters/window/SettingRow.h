#pragma once

#include "ui/settings/ZEPSettingBinding.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <initializer_list>
#include <memory>
#include <utility>

class PopoverPageBuilder;
class QWidget;
class ZEPSettingBindings;
class ZEPSettingControl;

/*
    One control of a settings page, declared once: the strings key of its
    label (null for a control that stands alone), the object name of its
    role, the widget it is, and the stored key and conversion it is bound
    with. `PopoverPageBuilder::form(bindings, rows)` makes each row's
    widget with the page's strings, lays it out under its label and adds
    its binding to the table, so one line of a page's table is the whole
    control:

        SettingRow::number("gain", "traceGainText", Trace::Key::gain,
                           ZEPSettingBinding::property(&Trace::gain, &Trace::setGain))

    Code that needs the widget later (filling its items, tests) keeps a
    handle with `keep`, or finds it by its name. A row without a key is
    laid out but not bound (a button that acts). Main thread only.
*/
class SettingRow
{
public:
    using Conversion = ZEPSettingBinding::Conversion;
    // Makes the row's widget with the page's strings.
    using Maker = std::function<QWidget *(const PopoverPageBuilder &strings)>;
    // The binding kind over the made widget.
    using KindMaker = std::function<std::unique_ptr<ZEPSettingControl>(QWidget *widget)>;

    SettingRow(const char *label, QString name, Maker make, KindMaker kind, QString key, Conversion conversion);

    // A text field of the value.
    static SettingRow text(const char *label, QString name, QString key, Conversion conversion);
    // A field of a real number.
    static SettingRow number(const char *label, QString name, QString key, Conversion conversion);
    // A field of a whole number from zero up, taking digits only.
    static SettingRow count(const char *label, QString name, QString key, Conversion conversion);
    // A pop-up whose items carry the names, titled "<prefix><titlePrefix><name>".
    static SettingRow names(const char *label, QString name, const char *titlePrefix, QStringList names, QString key,
                            Conversion conversion);
    // A pop-up of (title key, represented object) items.
    static SettingRow popup(const char *label, QString name, QList<std::pair<QString, QVariant>> items, QString key,
                            Conversion conversion);
    // A check box titled from the key, standing alone.
    static SettingRow checkBox(const char *titleKey, QString name, QString key, Conversion conversion);
    // A slider over minimum ... maximum in `stepsPerUnit` steps per unit.
    static SettingRow slider(const char *label, QString name, double minimum, double maximum, double stepsPerUnit,
                             QString key, Conversion conversion);
    // Exclusive segments titled from the keys; the checked segment's index
    // is the value. The row of segments is the widget enabled with it.
    static SettingRow segments(const char *label, QString name, QList<const char *> titleKeys, QString key,
                               Conversion conversion);
    // The application's list pop-ups and the colour well.
    static SettingRow bundles(const char *label, QString name, QString key, Conversion conversion);
    static SettingRow ballistics(const char *label, QString name, QString key, Conversion conversion);
    static SettingRow gradients(const char *label, QString name, QString key, Conversion conversion);
    static SettingRow colorWell(const char *label, QString name, QString key, Conversion conversion);
    // The kind of a row widget holding a group of exclusive buttons: the
    // checked button's id is the value.
    static KindMaker buttonGroupKind();
    // A control laid out but bound elsewhere or not at all (a button).
    static SettingRow control(const char *label, QWidget *widget);

    // The row's widget is also given to `handle` when it is made.
    template <class Widget>
    SettingRow keep(QPointer<Widget> &handle) &&
    {
        QPointer<Widget> *target = &handle;
        addReady([target](QWidget *widget) { *target = dynamic_cast<Widget *>(widget); });
        return std::move(*this);
    }
    template <class Widget>
    SettingRow keep(Widget *&handle) &&
    {
        Widget **target = &handle;
        addReady([target](QWidget *widget) { *target = dynamic_cast<Widget *>(widget); });
        return std::move(*this);
    }
    // The control is bound under `key` too, with the same conversion, so it
    // follows either key (a pop-up that writes a pair of settings).
    SettingRow alsoBoundTo(QString key) &&;
    // `ready` readies the widget once it is made (read only, a range).
    SettingRow readied(std::function<void(QWidget *)> ready) &&;
    // After the control shows a value (the model's, or none without a
    // model), `after` is handed its widget and that value: controls whose
    // state follows this setting (fields a filter type does not use).
    using Shown = std::function<void(QWidget *widget, const QVariant &value)>;
    SettingRow afterShowing(Shown after) &&;
    // A line of text under the control, from the strings table's key (the
    // whole key, not the page's prefix), saying what the control sets.
    SettingRow noted(const char *noteKey) &&;
    // The Source page's note: the bundle pop-up sets the trace selected
    // in the popover's list, not every trace of the meter.
    SettingRow notedAsSelectedTraceSource() && { return std::move(*this).noted(selectedTraceSourceNote); }
    static constexpr const char *selectedTraceSourceNote = "MeterPopoverController_selectedTraceSource";
    // The note of a popover that edits its meter's one trace, with no list
    // to select one in: the pop-up sets what the meter measures.
    SettingRow notedAsMeterSource() && { return std::move(*this).noted(meterSourceNote); }
    static constexpr const char *meterSourceNote = "MeterPopoverController_meterSource";

    const char *label() const noexcept { return label_; }
    const char *note() const noexcept { return note_; }
    const QString &key() const noexcept { return key_; }

    // Makes the widget, named after its role, and binds it into the table
    // when the row has a key.
    QWidget *make(const PopoverPageBuilder &strings, ZEPSettingBindings &bindings) const;

private:
    void addReady(std::function<void(QWidget *)> ready);

    const char *label_;
    const char *note_ = nullptr;
    QString name_;
    Maker make_;
    KindMaker kind_;
    QString key_;
    QStringList otherKeys_;
    Conversion conversion_;
    std::function<void(QWidget *)> ready_;
};
