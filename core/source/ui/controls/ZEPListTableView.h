#pragma once

#include "ui/commands/ZEPResponder.h"

#include <QTableView>

#include <functional>

/*
    A table whose rows are a list the user works on many rows at a time (a
    playlist, a meter's bars). While it has the focus it is the first
    responder of the Edit menu's items and their shortcuts:

    - "selectAll:" (Select All, Ctrl+A) selects every row, when the table
      selects many rows at once; enabled while it has rows;
    - "delete:" (Delete, the Delete and Backspace keys) hands the selected
      rows to the owner's delete handler; enabled while rows are selected.
      Without a handler the table answers no "delete:".

    Home and End go to the first and last row (with Ctrl too, which a
    table otherwise needs to leave the row), and with Shift extend the
    selection there, Ctrl+Shift as Shift: in a list of rows a row's first
    and last column mean nothing.

        auto *table = new ZEPListTableView;
        table->setDeleteHandler([this] { removeSelectedSongs(); });

    Main thread only.
*/
class ZEPListTableView : public QTableView, public ZEPResponder
{
    Q_OBJECT

public:
    // Removes the table's selected rows (reading them from its selection).
    using DeleteHandler = std::function<void()>;

    // Selects whole rows, many at once (Shift and Ctrl clicks).
    explicit ZEPListTableView(QWidget *parent = nullptr);
    ~ZEPListTableView() override;

    void setDeleteHandler(DeleteHandler handler);

    bool respondsToAction(const QString &action) const override;
    void performAction(const QString &action, QObject *sender) override;
    bool validateAction(const QString &action, QAction *item) override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex &index,
                                                         const QEvent *event = nullptr) const override;

private:
    bool selectsManyRows() const;
    bool hasRows() const;
    bool hasSelectedRows() const;

    DeleteHandler deleteHandler_;
};
