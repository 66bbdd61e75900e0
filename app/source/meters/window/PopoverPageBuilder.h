#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <initializer_list>
#include <utility>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QWidget;
class SettingRow;
class ZEPSettingBindings;

/*
    What every settings popover builds its pages from, titled from the
    strings table under one prefix ("LevelMeterPopoverController_"): form
    pages of labelled rows, pop-ups of names, fields, check boxes and
    buttons, each carrying the object name of its role when given one.
    Main thread only.
*/
class PopoverPageBuilder
{
public:
    explicit PopoverPageBuilder(QString stringsPrefix) : prefix_(std::move(stringsPrefix)) {}

    // The table's text of "<prefix><key>".
    QString text(const QString &key) const;
    QString text(const char *key) const { return text(QString::fromLatin1(key)); }

    // One row: the strings key of its label (null for a row without one)
    // and its control.
    using Row = std::pair<const char *, QWidget *>;
    QWidget *form(const QList<Row> &rows) const;
    // A form page of declared controls: each row's widget is made, laid
    // out under its label and bound into the table (SettingRow).
    QWidget *form(ZEPSettingBindings &bindings, const std::vector<SettingRow> &rows) const;
    // The same rows added to a form of the caller's (a group box's).
    void addRows(QFormLayout *form, ZEPSettingBindings &bindings, const std::vector<SettingRow> &rows) const;

    // A pop-up whose items carry the names, titled "<prefix><titlePrefix><name>".
    QComboBox *namesPopup(const char *name, const char *titlePrefix, const QStringList &names) const;
    // A pop-up of (title key, represented object) items.
    QComboBox *popup(const char *name, std::initializer_list<std::pair<QString, QVariant>> items) const;
    static QLineEdit *field(const char *name = nullptr);
    // A field that takes digits only.
    static QLineEdit *countField(const char *name = nullptr);
    // A horizontal slider over minimum ... maximum in `stepsPerUnit` steps
    // per unit (the binding's ZEPSettingSliderControl takes the same steps).
    static QSlider *slider(const char *name, double minimum, double maximum, double stepsPerUnit);
    QCheckBox *checkBox(const char *name, const char *titleKey) const;
    QPushButton *button(const char *name, const char *titleKey) const;
    // A segmented control: a row of exclusive checkable buttons titled
    // from the keys, button i with the id i in the group and the object
    // name "<name><i>"; the row carries the name.
    struct Segments
    {
        QWidget *row;
        QButtonGroup *group;
    };
    Segments segments(const char *name, const QList<const char *> &titleKeys) const;

    // Gives the widget the object name (none for null) and gives it back.
    template <class Widget>
    static Widget *named(Widget *widget, const char *name)
    {
        if (name)
            nameWidget(widget, name);
        return widget;
    }

private:
    static void nameWidget(QWidget *widget, const char *name);
    // The note under a control, named "<control's name>Note".
    static QLabel *noteLabel(const QWidget *control, const char *noteKey);

    QString prefix_;
};
