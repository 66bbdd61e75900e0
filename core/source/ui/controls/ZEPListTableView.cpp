/*
 * Makes a table act as a list of rows that answers select-all and delete by action name. The
 * delete keys and the delete action both end in performAction, which runs the installed handler;
 * the view removes no rows itself. For Home and End, moveCursor and selectionCommand work as a
 * pair: the first adds Ctrl to reach the first or last row, the second takes a held Ctrl out so
 * that the row is still selected.
 */
#include "ui/controls/ZEPListTableView.h"

#include <QKeyEvent>

namespace {

const QString listSelectAllAction = QStringLiteral("selectAll:");
const QString listDeleteAction = QStringLiteral("delete:");

bool isListEndKey(int key)
{
    return key == Qt::Key_Home || key == Qt::Key_End;
}

// The keys that delete a selection, as in a file manager: Delete, and
// Backspace as on keyboards without a Delete key.
bool isListDeleteKey(const QKeyEvent &event)
{
    // The keypad flag is ignored so that the keypad's Del key counts too; Shift+Delete or
    // Ctrl+Backspace does not match.
    return (event.key() == Qt::Key_Delete || event.key() == Qt::Key_Backspace)
           && (event.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

} // namespace

ZEPListTableView::ZEPListTableView(QWidget *parent) : QTableView(parent)
{
    setSelectionBehavior(SelectRows);
    setSelectionMode(ExtendedSelection);
}

ZEPListTableView::~ZEPListTableView() = default;

void ZEPListTableView::setDeleteHandler(DeleteHandler handler)
{
    deleteHandler_ = std::move(handler);
}

bool ZEPListTableView::selectsManyRows() const
{
    const SelectionMode mode = selectionMode();
    return mode == ExtendedSelection || mode == MultiSelection || mode == ContiguousSelection;
}

bool ZEPListTableView::hasRows() const
{
    return model() != nullptr && model()->rowCount(rootIndex()) > 0;
}

bool ZEPListTableView::hasSelectedRows() const
{
    return selectionModel() != nullptr && selectionModel()->hasSelection();
}

bool ZEPListTableView::respondsToAction(const QString &action) const
{
    // Depends on the selection mode, not on the rows: an empty list still claims the action, and
    // validateAction then disables the item instead of a later responder taking it.
    if (action == listSelectAllAction)
        return selectsManyRows();
    // Without a handler the action passes on along the responder chain.
    if (action == listDeleteAction)
        return bool(deleteHandler_);
    return false;
}

bool ZEPListTableView::validateAction(const QString &action, QAction *)
{
    if (action == listSelectAllAction)
        return hasRows();
    if (action == listDeleteAction)
        return hasSelectedRows();
    return false;
}

void ZEPListTableView::performAction(const QString &action, QObject *)
{
    // The conditions are tested again because key presses and sendAction arrive here without
    // validation.
    if (action == listSelectAllAction && selectsManyRows())
        selectAll();
    else if (action == listDeleteAction && deleteHandler_ && hasSelectedRows())
        deleteHandler_();
}

void ZEPListTableView::keyPressEvent(QKeyEvent *event)
{
    // With a handler set the key is consumed even when no row is selected; without one the table
    // handles it.
    if (deleteHandler_ && isListDeleteKey(*event)) {
        performAction(listDeleteAction, this);
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

QModelIndex ZEPListTableView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    // The table moves along the row unless Ctrl is held.
    if (selectionBehavior() == SelectRows && (action == MoveHome || action == MoveEnd))
        modifiers |= Qt::ControlModifier;
    return QTableView::moveCursor(action, modifiers);
}

QItemSelectionModel::SelectionFlags ZEPListTableView::selectionCommand(const QModelIndex &index,
                                                                       const QEvent *event) const
{
    // With Ctrl the table moves without selecting; Home and End with Ctrl
    // mean what they mean without it here.
    if (selectionBehavior() == SelectRows && event != nullptr && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<const QKeyEvent *>(event);
        if (isListEndKey(key->key()) && (key->modifiers() & Qt::ControlModifier)) {
            // The event is const, so the table judges a copy: Ctrl+Shift+End becomes Shift+End
            // and, in the default selection mode, extends the selection.
            const QKeyEvent withoutControl(QEvent::KeyPress, key->key(), key->modifiers() & ~Qt::ControlModifier);
            return QTableView::selectionCommand(index, &withoutControl);
        }
    }
    return QTableView::selectionCommand(index, event);
}
