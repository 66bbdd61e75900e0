#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QVariant>

#include <functional>
#include <optional>

class QWidget;

/*
    One kind of settings control as a binding sees it: a value it offers
    the model, a value it shows, and the one signal it sends when the user
    edited it. Showing a value never sends that signal, so a model change
    is not written back.

    Values travel as QVariant; an invalid value shows as "nothing" (an
    empty field, no selected item). A control gone before its kind shows
    and offers nothing. Main thread only.
*/
class ZEPSettingControl
{
public:
    ZEPSettingControl() = default;
    virtual ~ZEPSettingControl();
    ZEPSettingControl(const ZEPSettingControl &) = delete;
    ZEPSettingControl &operator=(const ZEPSettingControl &) = delete;

    // The value for the model; none when the control holds nothing the
    // model may take (no selection, text that is no number).
    virtual std::optional<QVariant> value() const = 0;
    // Shows the value without sending an edit.
    virtual void show(const QVariant &value) = 0;
    // The widget to lay out and enable; null for a control that is no
    // single widget (a button group).
    virtual QWidget *widget() const = 0;

    // Calls `edited` after every edit of the user, until this kind is gone
    // (a later call replaces the earlier receiver).
    void onEdit(std::function<void()> edited);

protected:
    // Connects the kind's edit signal to `edited`.
    virtual QMetaObject::Connection connectEdit(std::function<void()> edited) = 0;

private:
    QMetaObject::Connection connection_;
};

/*
    The base of the kinds over one widget: the widget is held weakly, and
    the kind's edit signal is one signal of it.
*/
template <class Control>
class ZEPWidgetSettingControl : public ZEPSettingControl
{
public:
    QWidget *widget() const override { return control_; }

protected:
    explicit ZEPWidgetSettingControl(Control *control) : control_(control) {}

    Control *control() const { return control_; }

    // Connects the widget's signal (whatever it carries) to `edited`.
    template <class Signal>
    QMetaObject::Connection connectSignal(Signal signal, std::function<void()> edited)
    {
        if (!control_)
            return {};
        return QObject::connect(control_.data(), signal, control_.data(), [edited = std::move(edited)] { edited(); });
    }

private:
    QPointer<Control> control_;
};
