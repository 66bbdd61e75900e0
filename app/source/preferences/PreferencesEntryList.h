#pragma once

#include "foundation/observation/ZEPObservable.h"

#include <QObject>
#include <QString>

#include <functional>

class QListWidget;
class QListWidgetItem;
class QPushButton;
class QWidget;

/*
    The list of a shared list's entries as the ballistics and gradients
    panes show it: one row per entry, named by the localized
    "<prefix>_<identifier>" (the identifier when there is none), the
    user's own entries renamed in place, add and remove buttons under it.
    Remove is enabled exactly while a user-made entry is selected. An
    insertion selects the new rows; a removal leaves no row selected.
*/
class PreferencesEntryList : public QObject
{
    Q_OBJECT

public:
    // What the list shows and does, by row.
    struct Entries
    {
        std::function<int()> count;
        std::function<QString(int row)> identifier;
        std::function<bool(int row)> isCustom;
        // Sets the identifier; the list may make it unique.
        std::function<void(int row, const QString &identifier)> rename;
        std::function<void()> add;
        std::function<void(int row)> remove;
    };

    PreferencesEntryList(const QString &namePrefix, Entries entries, QObject *parent = nullptr);

    // The list with its buttons under it; made once, owned by whoever
    // lays it out.
    QWidget *widget();
    QListWidget *table() const noexcept { return table_; }
    QPushButton *addButton() const noexcept { return addButton_; }
    QPushButton *removeButton() const noexcept { return removeButton_; }
    // A list over a row of add and remove buttons, as the panes' lists stand.
    static QWidget *listColumn(QListWidget *list, QPushButton *add, QPushButton *remove);

    // The selected row; -1 for none.
    int selectedRow() const;
    bool isSelectedCustom() const;

    // Follows an insertion or removal of the entries.
    void entriesChanged(const ZEPObservedChange &change);
    void reload();

signals:
    void selectionChanged();

private:
    QString nameOf(int row) const;
    void nameEdited(QListWidgetItem *item);
    void updateRemoveButton();

    QString namePrefix_;
    Entries entries_;
    QListWidget *table_ = nullptr;
    QPushButton *addButton_ = nullptr;
    QPushButton *removeButton_ = nullptr;
};
