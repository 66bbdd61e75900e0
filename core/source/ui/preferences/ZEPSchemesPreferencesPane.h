#pragma once

#include "ui/preferences/ZEPPreferencesPane.h"

#include <QAbstractTableModel>

class QPushButton;
class QTableView;
class ZEPAudioFilenameSchemes;

// The filename schemes as a table: "enabled" (a check box, always
// editable), "expression" (editable unless the scheme is locked) and
// "locked" (a padlock). Edits go straight into the list.
class ZEPSchemesTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column
    {
        EnabledColumn,
        ExpressionColumn,
        LockedColumn,
        ColumnCount,
    };

    explicit ZEPSchemesTableModel(ZEPAudioFilenameSchemes &schemes, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;

    // Appends an enabled, unlocked "./ext/" scheme.
    void addScheme();
    // Removes the scheme of the row unless it is locked.
    void removeScheme(int row);
    bool isLocked(int row) const;

private:
    ZEPAudioFilenameSchemes &schemes_;
};

/*
    The framework's pane for the filename schemes: the table of the list
    (ZEPAudioFilenameSchemes, the shared one unless set before the view is
    made), an add button that appends "./ext/" and opens its expression
    for editing, and a remove button, enabled only while an unlocked
    scheme is selected, that drops any edit and removes it. Every edit is
    stored at once by the list. Main thread.
*/
class ZEPSchemesPreferencesPane : public ZEPPreferencesPane
{
    Q_OBJECT

public:
    ZEPSchemesPreferencesPane();
    ~ZEPSchemesPreferencesPane() override;

    // The list the pane edits; call before the view is made.
    void setSchemes(ZEPAudioFilenameSchemes &schemes) { schemes_ = &schemes; }

    void add();
    void remove();
    void updateRemoveButton();

protected:
    QWidget *loadView() override;

private:
    ZEPAudioFilenameSchemes *schemes_;
    ZEPSchemesTableModel *model_ = nullptr;
    QTableView *table_ = nullptr;
    QPushButton *removeButton_ = nullptr;
};
