/*
 * Makes the widgets of settings pages and looks up their titles in the strings table. Controls are
 * created without a parent and get one when a layout of a page takes them in; a finished page has
 * none, so the caller must place it or delete it. Rows given as SettingRow make their own control
 * through this builder and bind it on the way, whereas plain rows bring a control that already
 * exists.
 */
#include "meters/window/PopoverPageBuilder.h"

#include "foundation/text/ZEPLocalizedString.h"
#include "meters/window/SettingRow.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include <climits>
#include <cmath>

QString PopoverPageBuilder::text(const QString &key) const
{
    return ZEPLocalizedString(prefix_ + key);
}

QLabel *PopoverPageBuilder::noteLabel(const QWidget *control, const char *noteKey)
{
    // The note's key is looked up as it stands, without the prefix that labels and titles get.
    auto *note = new QLabel(ZEPLocalizedString(QString::fromLatin1(noteKey)));
    // Built from the control's name, so the control must be named before its note is made: "gain"
    // gives "gainNote".
    note->setObjectName(control->objectName() + QStringLiteral("Note"));
    note->setWordWrap(true);
    // A remark, not a setting: the secondary text colour.
    note->setForegroundRole(QPalette::PlaceholderText);
    return note;
}

void PopoverPageBuilder::nameWidget(QWidget *widget, const char *name)
{
    widget->setObjectName(QString::fromLatin1(name));
}

QWidget *PopoverPageBuilder::form(const QList<Row> &rows) const
{
    auto *page = new QWidget;
    auto *layout = new QFormLayout(page);
    for (const auto &[label, control] : rows) {
        // Without a label the control spans both columns of the form.
        if (label)
            layout->addRow(text(label), control);
        else
            layout->addRow(control);
    }
    return page;
}

QWidget *PopoverPageBuilder::form(ZEPSettingBindings &bindings, const std::vector<SettingRow> &rows) const
{
    auto *page = new QWidget;
    addRows(new QFormLayout(page), bindings, rows);
    return page;
}

void PopoverPageBuilder::addRows(QFormLayout *form, ZEPSettingBindings &bindings,
                                 const std::vector<SettingRow> &rows) const
{
    for (const SettingRow &row : rows) {
        // Made before the label and the note are added, since the note takes its name from the
        // finished control.
        QWidget *control = row.make(*this, bindings);
        if (row.label())
            form->addRow(text(row.label()), control);
        else
            form->addRow(control);
        // The empty label keeps the note in the field column, directly below its control.
        if (row.note())
            form->addRow(QString(), noteLabel(control, row.note()));
    }
}

QComboBox *PopoverPageBuilder::namesPopup(const char *name, const char *titlePrefix, const QStringList &names) const
{
    auto *popup = named(new QComboBox, name);
    // The title is looked up but the item's data stays the bare name, so a choice can be matched
    // by name whatever the language. With the title prefix "Mode_", the entry "Fast" is titled
    // from the key "Mode_Fast" and carries "Fast".
    for (const QString &entry : names)
        popup->addItem(text(QString::fromLatin1(titlePrefix) + entry), entry);
    return popup;
}

QComboBox *PopoverPageBuilder::popup(const char *name, std::initializer_list<std::pair<QString, QVariant>> items) const
{
    auto *popup = named(new QComboBox, name);
    for (const auto &[titleKey, object] : items)
        popup->addItem(text(titleKey), object);
    return popup;
}

QLineEdit *PopoverPageBuilder::field(const char *name)
{
    return named(new QLineEdit, name);
}

QSlider *PopoverPageBuilder::slider(const char *name, double minimum, double maximum, double stepsPerUnit)
{
    auto *slider = named(new QSlider(Qt::Horizontal), name);
    // QSlider counts in whole numbers, so the limits are scaled: 0 to 1.5 at 10 steps per unit
    // becomes 0 to 15. Rounding matters because 0.29 * 100 comes out just below 29 and a plain
    // cast would give 28.
    slider->setRange(int(std::lround(minimum * stepsPerUnit)), int(std::lround(maximum * stepsPerUnit)));
    return slider;
}

QLineEdit *PopoverPageBuilder::countField(const char *name)
{
    auto *field = named(new QLineEdit, name);
    // The field is the validator's parent, so both go together.
    field->setValidator(new QIntValidator(0, INT_MAX, field));
    return field;
}

QCheckBox *PopoverPageBuilder::checkBox(const char *name, const char *titleKey) const
{
    return named(new QCheckBox(text(titleKey)), name);
}

QPushButton *PopoverPageBuilder::button(const char *name, const char *titleKey) const
{
    auto *button = named(new QPushButton(text(titleKey)), name);
    // Keeps the Return key in a dialog's field from pressing this button.
    button->setAutoDefault(false);
    return button;
}

PopoverPageBuilder::Segments PopoverPageBuilder::segments(const char *name, const QList<const char *> &titleKeys) const
{
    auto *row = named(new QWidget, name);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The group is a child of the row and lives as long as it does.
    auto *group = new QButtonGroup(row);
    // Exclusive applies once a segment is checked; none is at first, so the initial choice must be
    // set from outside.
    group->setExclusive(true);
    int id = 0;
    for (const char *titleKey : titleKeys) {
        auto *segment = new QPushButton(text(titleKey));
        segment->setCheckable(true);
        segment->setAutoDefault(false);
        segment->setObjectName(QLatin1String(name) + QString::number(id));
        group->addButton(segment, id++);
        layout->addWidget(segment);
    }
    return {row, group};
}
