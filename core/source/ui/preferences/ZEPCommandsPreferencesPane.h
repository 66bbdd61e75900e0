#pragma once

#include "foundation/observation/ZEPObservations.h"
#include "ui/application/ZEPApplication.h"
#include "ui/preferences/ZEPPreferencesPane.h"

#include <QDialog>
#include <QPointer>
#include <QUrl>

#include <functional>

class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QStandardItem;
class QStandardItemModel;
class QToolButton;
class QTreeView;
class ZEPCommand;
class ZEPCommandGroup;

/*
    The preferences pane of the keyboard shortcuts: every command of the
    application's tree, grouped as in the tree and filtered by a title
    search that ignores case and accents; a check box per command or group
    that switches commands on and off; a double click opens a sheet that
    records the next key press as the command's shortcut, naming the
    command that already holds it or saying the desktop keeps it.

    Presets are shortcut files in the "Commands" folder beside
    "_modified.plist" (the user's current set): the presets menu lists
    them, saves the current changes under a name ("/" becomes "_"; names
    starting with "." or "_" are saved but not listed), loads one, restores
    the defaults, imports and exports a file. A file that replaces
    "_modified.plist" is written whole beside it and renamed over it, so a
    failure leaves the old set in place.

    The questions asked of the user are replaceable, so tests answer them
    without a modal loop. Main thread only.
*/
class ZEPCommandsPreferencesPane : public ZEPPreferencesPane, public ZEPApplicationRawKeyReceiver
{
    Q_OBJECT

public:
    struct Prompts
    {
        // A file to import; empty when cancelled.
        std::function<QUrl(QWidget *parent)> chooseImportFile;
        // Where to export, suggested name given; empty when cancelled.
        std::function<QUrl(QWidget *parent, const QString &suggestedName)> chooseExportFile;
        // Whether to replace the preset of that name.
        std::function<bool(QWidget *parent, const QString &name)> confirmReplace;
        // Whether to restore the defaults.
        std::function<bool(QWidget *parent)> confirmRestore;
    };

    ZEPCommandsPreferencesPane();
    ~ZEPCommandsPreferencesPane() override;

    void setPrompts(Prompts prompts) { prompts_ = std::move(prompts); }

    void paneWillBecomeFront() override;

    // Rebuilds the outline from the tree and the search text.
    void updateContents();
    void updatePresetsMenu();
    QMenu *presetsMenu() const;

    // The set-shortcut sheet for the command; null while none is open.
    void openSetCommandPanel(ZEPCommand *command);
    QDialog *setCommandPanel() const { return setCommandPanel_; }
    void closeSetCommandPanel(int tag);
    void clearCommand();
    void clearOtherCommand();
    // Keys the application routes to the pane while its sheet is in front.
    void receiveKeyDownEvent(QKeyEvent *event) override;

    void loadPreset(const QUrl &file);
    void savePreset();
    QDialog *savePresetPanel() const { return savePresetPanel_; }
    void closeSavePresetPanel(int tag);
    void restoreDefaults();
    void importPreset();
    void exportPreset();

protected:
    QWidget *loadView() override;

private:
    void fillGroup(QStandardItem &parent, ZEPCommandGroup &group);
    void fitColumnsToContents();
    void outlineItemChanged(QStandardItem *item);
    void buildSetCommandPanel();
    void showPending();
    void buildSavePresetPanel();
    // Replaces the user's current set by the file's bytes, then applies it.
    void applyAsCurrentSet(const QUrl &file);
    QString commandsFolder() const;

    Prompts prompts_;
    QLineEdit *searchText_ = nullptr;
    QToolButton *presetsPopup_ = nullptr;
    QTreeView *table_ = nullptr;
    QStandardItemModel *model_ = nullptr;
    QPointer<QDialog> setCommandPanel_;
    QLabel *setCommandHeaderText_ = nullptr;
    QLabel *setCommandCommandText_ = nullptr;
    QLabel *setCommandFooterText_ = nullptr;
    QPushButton *setCommandOKButton_ = nullptr;
    QPushButton *setCommandClearButton_ = nullptr;
    QPushButton *setCommandClearOtherButton_ = nullptr;
    QPointer<QDialog> savePresetPanel_;
    QLineEdit *savePresetText_ = nullptr;
    QPushButton *savePresetSaveButton_ = nullptr;
    QPointer<ZEPCommand> editingCommand_;
    quint16 editingKeyEquivalentCode_ = 0;
    quint64 editingKeyEquivalentModifiers_ = 0;
    ZEPObservations observations_;
};
