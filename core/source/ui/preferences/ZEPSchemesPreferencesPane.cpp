/*
 * Shows the filename schemes in a table and edits them in place. The model keeps no copy: reads
 * and writes go to the scheme objects in the list, and the model wraps insertions and removals in
 * the notices the view needs. The pane's `add` and `remove` go through the model for that reason,
 * then bring the selection and the remove button up to date. `loadView` binds the model to the
 * list, so the list must be chosen before the view is made.
 */
#include "ui/preferences/ZEPSchemesPreferencesPane.h"

#include "foundation/system/ZEPClassRegistry.h"
#include "foundation/text/ZEPAudioFilenameSchemes.h"
#include "foundation/text/ZEPLocalizedString.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

ZEP_REGISTER_CLASS(ZEPPreferencesPane, ZEPSchemesPreferencesPane)

ZEPSchemesTableModel::ZEPSchemesTableModel(ZEPAudioFilenameSchemes &schemes, QObject *parent)
    : QAbstractTableModel(parent), schemes_(schemes)
{
}

int ZEPSchemesTableModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a cell, and cells of a table have no rows beneath them.
    return parent.isValid() ? 0 : int(schemes_.countOfSchemes());
}

int ZEPSchemesTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

bool ZEPSchemesTableModel::isLocked(int row) const
{
    // A row without a scheme counts as unlocked.
    const auto scheme = schemes_.objectInSchemesAtIndex(quint64(row));
    return scheme && scheme->isLocked();
}

QVariant ZEPSchemesTableModel::data(const QModelIndex &index, int role) const
{
    const auto scheme = schemes_.objectInSchemesAtIndex(quint64(index.row()));
    if (!scheme)
        return {};
    switch (index.column()) {
    case EnabledColumn:
        if (role == Qt::CheckStateRole)
            return scheme->isEnabled() ? Qt::Checked : Qt::Unchecked;
        break;
    case ExpressionColumn:
        // The edit role returns the same text, so the cell's editor opens with the current
        // expression.
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            return scheme->expression();
        break;
    case LockedColumn:
        if (role == Qt::DecorationRole && scheme->isLocked())
            return QIcon::fromTheme(QStringLiteral("object-locked"));
        // The padlock has no text of its own, so the tooltip and screen readers get the state in
        // words.
        if (role == Qt::AccessibleTextRole || role == Qt::ToolTipRole)
            return scheme->isLocked() ? ZEPLocalizedString(QStringLiteral("ZEPSchemesPreferencesPane_locked"))
                                      : QVariant();
        break;
    default:
        break;
    }
    return {};
}

QVariant ZEPSchemesTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    // Indexed by column, so the order must follow the `Column` enum.
    static const char *const keys[] = {"ZEPSchemesPreferencesPane_enabled", "ZEPSchemesPreferencesPane_expression",
                                       "ZEPSchemesPreferencesPane_locked"};
    return section >= 0 && section < ColumnCount ? ZEPLocalizedString(QString::fromLatin1(keys[section])) : QVariant();
}

Qt::ItemFlags ZEPSchemesTableModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == EnabledColumn)
        flags |= Qt::ItemIsUserCheckable;
    // A locked scheme can still be switched on and off; the lock covers its expression.
    if (index.column() == ExpressionColumn && !isLocked(index.row()))
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool ZEPSchemesTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    const auto scheme = schemes_.objectInSchemesAtIndex(quint64(index.row()));
    if (!scheme)
        return false;
    if (index.column() == EnabledColumn && role == Qt::CheckStateRole) {
        // Compared with Qt::Checked, which is 2: a plain `true` converts to 1 and switches the
        // scheme off.
        scheme->setEnabled(value.toInt() == Qt::Checked);
    } else if (index.column() == ExpressionColumn && role == Qt::EditRole && !scheme->isLocked()) {
        // The lock is tested here as well as in `flags`, because `setData` can be called without
        // asking for the flags.
        scheme->setExpression(value.toString());
    } else {
        return false;
    }
    emit dataChanged(index, index);
    return true;
}

void ZEPSchemesTableModel::addScheme()
{
    const int row = rowCount();
    // Announced before the list changes, as Qt requires. With four schemes the new row is 4, the
    // old count.
    beginInsertRows({}, row, row);
    (void)schemes_.insertObject(ZEPAudioFilenameScheme::schemeWithExpression(QStringLiteral("./ext/")),
                                quint64(row)); // at the end: always accepted
    endInsertRows();
}

void ZEPSchemesTableModel::removeScheme(int row)
{
    // Checked before `beginRemoveRows`, since an announced removal must really take place.
    if (row < 0 || row >= rowCount() || isLocked(row))
        return;
    beginRemoveRows({}, row, row);
    schemes_.removeObjectFromSchemesAtIndex(quint64(row));
    endRemoveRows();
}

ZEPSchemesPreferencesPane::ZEPSchemesPreferencesPane() : schemes_(&ZEPAudioFilenameSchemes::sharedInstance()) {}

ZEPSchemesPreferencesPane::~ZEPSchemesPreferencesPane() = default;

QWidget *ZEPSchemesPreferencesPane::loadView()
{
    auto *view = new QWidget;
    auto *layout = new QVBoxLayout(view);
    model_ = new ZEPSchemesTableModel(*schemes_, view);
    table_ = new QTableView(view);
    table_->setObjectName(QStringLiteral("table"));
    // The model comes before the header and selection set-up below: the header has no sections
    // without it, and setting it creates the selection model the signal is connected to.
    table_->setModel(model_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    // A single click selects the row, and typing does not start an edit.
    table_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    table_->horizontalHeader()->setSectionResizeMode(ZEPSchemesTableModel::ExpressionColumn, QHeaderView::Stretch);
    table_->verticalHeader()->hide();
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { updateRemoveButton(); });
    layout->addWidget(table_);

    auto *buttons = new QHBoxLayout;
    auto *addButton = new QPushButton(QStringLiteral("+"), view);
    addButton->setObjectName(QStringLiteral("addButton"));
    removeButton_ = new QPushButton(QStringLiteral("−"), view);
    removeButton_->setObjectName(QStringLiteral("removeButton"));
    connect(addButton, &QPushButton::clicked, this, &ZEPSchemesPreferencesPane::add);
    connect(removeButton_, &QPushButton::clicked, this, &ZEPSchemesPreferencesPane::remove);
    buttons->addWidget(addButton);
    buttons->addWidget(removeButton_);
    buttons->addStretch();
    layout->addLayout(buttons);
    // Nothing is selected yet, so the remove button starts disabled.
    updateRemoveButton();
    return view;
}

void ZEPSchemesPreferencesPane::updateRemoveButton()
{
    const QModelIndexList rows = table_->selectionModel()->selectedRows();
    // The count is tested first, so `first()` is not reached on an empty list.
    removeButton_->setEnabled(rows.size() == 1 && !model_->isLocked(rows.first().row()));
}

void ZEPSchemesPreferencesPane::add()
{
    model_->addScheme();
    // The new scheme is the last row, and being unlocked its expression accepts the edit opened
    // below.
    const QModelIndex expression = model_->index(model_->rowCount() - 1, ZEPSchemesTableModel::ExpressionColumn);
    table_->selectionModel()->select(expression, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    table_->setCurrentIndex(expression);
    // The view opens a text field with all of its text selected.
    table_->edit(expression);
    updateRemoveButton();
}

void ZEPSchemesPreferencesPane::remove()
{
    const QModelIndexList rows = table_->selectionModel()->selectedRows();
    if (rows.size() != 1)
        return;
    // Removing the row closes an edit of it in progress.
    const int row = rows.first().row();
    model_->removeScheme(row);
    // Qt may move the selection to a neighbouring row after a removal. Clearing it disables the
    // button, so a second click does not remove that row too.
    table_->clearSelection();
    updateRemoveButton();
}
