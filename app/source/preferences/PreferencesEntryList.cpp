/*
 * Shows a list owned elsewhere through the callbacks in Entries and passes the user's edits back
 * to it. widget() has to run before the other members that use the table, since it creates the
 * table and buttons. Adding and removing only call the callbacks; the rows are rebuilt by
 * entriesChanged() or reload(), which also report the selection anew.
 */
#include "preferences/PreferencesEntryList.h"

#include "foundation/text/ZEPLocalizedString.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

PreferencesEntryList::PreferencesEntryList(const QString &namePrefix, Entries entries, QObject *parent)
    : QObject(parent), namePrefix_(namePrefix), entries_(std::move(entries))
{
}

QWidget *PreferencesEntryList::widget()
{
    table_ = new QListWidget;
    addButton_ = new QPushButton(QStringLiteral("+"));
    removeButton_ = new QPushButton(QStringLiteral("−"));
    QWidget *column = listColumn(table_, addButton_, removeButton_);

    connect(table_, &QListWidget::currentRowChanged, this, [this] {
        updateRemoveButton();
        emit selectionChanged();
    });
    connect(table_, &QListWidget::itemChanged, this, &PreferencesEntryList::nameEdited);
    connect(addButton_, &QPushButton::clicked, this, [this] { entries_.add(); });
    connect(removeButton_, &QPushButton::clicked, this, [this] {
        // Tested again at the click, so that remove() never receives -1 or the row of a built-in
        // entry.
        if (isSelectedCustom())
            entries_.remove(selectedRow());
    });
    reload();
    return column;
}

QWidget *PreferencesEntryList::listColumn(QListWidget *list, QPushButton *add, QPushButton *remove)
{
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins({});
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(add);
    buttons->addWidget(remove);
    buttons->addStretch(1);
    layout->addWidget(list);
    layout->addLayout(buttons);
    return column;
}

int PreferencesEntryList::selectedRow() const
{
    const int row = table_->currentRow();
    // The table can briefly hold more rows than the list after a removal, so a row past the end
    // counts as none.
    return row >= 0 && row < entries_.count() ? row : -1;
}

bool PreferencesEntryList::isSelectedCustom() const
{
    const int row = selectedRow();
    return row >= 0 && entries_.isCustom(row);
}

QString PreferencesEntryList::nameOf(int row) const
{
    const QString identifier = entries_.identifier(row);
    const QString key = namePrefix_ + QLatin1Char('_') + identifier;
    const QString localized = ZEPLocalizedString(key);
    // A key that comes back unchanged has no localization: with prefix "P" and identifier "warm",
    // getting "P_warm" back shows "warm".
    return localized == key ? identifier : localized;
}

void PreferencesEntryList::reload()
{
    {
        // Clearing and refilling would otherwise emit a selection change for passing states; one
        // signal follows once the table is complete.
        const QSignalBlocker quiet(table_);
        table_->clear();
        for (int row = 0; row < entries_.count(); ++row) {
            auto *item = new QListWidgetItem(nameOf(row));
            // The flag is set before the item joins the table, so it raises no itemChanged.
            if (entries_.isCustom(row))
                item->setFlags(item->flags() | Qt::ItemIsEditable);
            table_->addItem(item);
        }
        table_->setCurrentRow(-1);
    }
    updateRemoveButton();
    emit selectionChanged();
}

void PreferencesEntryList::entriesChanged(const ZEPObservedChange &change)
{
    reload();
    // reload() has just reported an empty selection. Selecting outside its blocker reports a
    // second change, now with the new row: an insertion at 3 and 4 makes row 3 current.
    if (change.kind == ZEPObservedChange::Kind::Insertion && !change.indexes.isEmpty()) {
        table_->setCurrentRow(int(change.indexes.first()));
        table_->scrollToItem(table_->currentItem());
    }
}

void PreferencesEntryList::nameEdited(QListWidgetItem *item)
{
    const int row = table_->row(item);
    if (row < 0 || row >= entries_.count() || !entries_.isCustom(row))
        return;
    entries_.rename(row, item->text());
    // The name is read back because the list may have altered it. Without the blocker, setText()
    // would emit itemChanged and enter this method again.
    const QSignalBlocker quiet(table_);
    item->setText(nameOf(row));
}

void PreferencesEntryList::updateRemoveButton()
{
    removeButton_->setEnabled(isSelectedCustom());
}
