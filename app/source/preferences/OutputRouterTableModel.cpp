/*
 * Presents a shared router as a checkable table, with inputs as rows and outputs as columns.
 * setRouter() swaps the router and the column count together; setData() changes the router in
 * place and passes it to the edit callback, which must be callable since it is not tested.
 */
#include "preferences/OutputRouterTableModel.h"

#include "foundation/text/ZEPLocalizedString.h"

OutputRouterTableModel::OutputRouterTableModel(std::function<void(const ZEPAudioRouter &)> edited, QObject *parent)
    : QAbstractTableModel(parent), edited_(std::move(edited))
{
}

void OutputRouterTableModel::setRouter(std::shared_ptr<ZEPAudioRouter> router, int outputChannels)
{
    beginResetModel();
    router_ = std::move(router);
    // A negative count would be an invalid column count for the views.
    outputChannels_ = std::max(0, outputChannels);
    endResetModel();
}

int OutputRouterTableModel::rowCount(const QModelIndex &parent) const
{
    // Cells have no children, so a valid parent has no rows; the 48 rows remain even without a
    // router.
    return parent.isValid() ? 0 : inputChannelCount;
}

int OutputRouterTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : outputChannels_;
}

QVariant OutputRouterTableModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::CheckStateRole || !index.isValid())
        return {};
    const bool tied = router_ && router_->isInputChannel(quint64(index.row()), quint64(index.column()));
    return tied ? Qt::Checked : Qt::Unchecked;
}

bool OutputRouterTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::CheckStateRole || !index.isValid() || !router_)
        return false;
    const auto input = quint64(index.row());
    const auto output = quint64(index.column());
    // Any state other than Checked removes the tie, a partial check included.
    if (value.value<Qt::CheckState>() == Qt::Checked)
        router_->tieInputChannel(input, output);
    else
        router_->untieInputChannel(input, output);
    // The router has already changed here, so both the view and the callback see the new tie.
    emit dataChanged(index, index, {Qt::CheckStateRole});
    edited_(*router_);
    return true;
}

Qt::ItemFlags OutputRouterTableModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Cells can be toggled but not selected.
    return router_ ? Qt::ItemIsEnabled | Qt::ItemIsUserCheckable : Qt::NoItemFlags;
}

QVariant OutputRouterTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return QString::number(section + 1);
    return ZEPLocalizedString(QStringLiteral("OutputPreferencesPane_channelTitle")).arg(section + 1);
}
