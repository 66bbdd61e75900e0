#pragma once

#include "graph/ZEPChannelRouter.h"

#include <QAbstractTableModel>

#include <functional>
#include <memory>

/*
    A router as a matrix of check boxes: one row per input channel (always
    48, titled "Channel n:"), one column per output channel of the device
    (headed 1 to n). A checked cell ties the row's input channel to the
    column's output channel; each edit is handed to `edited` to be stored.
    Without a router every cell is unchecked and no cell can be edited.
*/
class OutputRouterTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    static constexpr int inputChannelCount = 48;

    explicit OutputRouterTableModel(std::function<void(const ZEPAudioRouter &)> edited, QObject *parent = nullptr);

    const std::shared_ptr<ZEPAudioRouter> &router() const noexcept { return router_; }
    // Shows the router with that many output channels.
    void setRouter(std::shared_ptr<ZEPAudioRouter> router, int outputChannels);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::function<void(const ZEPAudioRouter &)> edited_;
    std::shared_ptr<ZEPAudioRouter> router_;
    int outputChannels_ = 0;
};
