#pragma once

#include "editors/APLAudioUnitUserPresetGroup.h"
#include "foundation/observation/ZEPObservation.h"
#include "ui/application/ZEPAudioProcessorEditor.h"

#include <QDialog>
#include <QImage>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <memory>

class APLAudioUnitAudioProcessor;
class APLAudioUnitEditorBarView;
class APLAudioUnitGenericView;
class QCheckBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QToolButton;

/*
    The editor of a processor that hosts an audio unit: the unit's own
    configuration view when it has one, else a generic view of its
    parameters, under a 40-point bar with the processor's on/off switch and
    a presets pull-down. In a window the editor is the unit view plus the
    bar; in a popover the bar is hidden and the view has 40 points above
    and below. The container follows the unit view's size.

    Presets: the unit's factory presets (none for our units), the preset
    files installed for everyone and for the user (APLAudioUnitPreset),
    loading any preset file, saving the unit's state as a user preset, and
    a panel that renames and deletes user presets (Delete or Backspace on a
    file row while the panel is shown). Typed names cannot leave the user's
    preset folder: "/" becomes "_", and "." and ".." are refused.

    The file chooser and the replace question are replaceable, so tests
    answer them without a modal loop. Main thread only.
*/
class APLAudioUnitEditor : public ZEPAudioProcessorEditor
{
    Q_OBJECT

public:
    // The questions the editor asks the user.
    struct Prompts
    {
        // A preset file to load; empty when cancelled.
        std::function<QUrl(QWidget *parent)> choosePresetFile;
        // Whether to replace the existing preset of that name.
        std::function<bool(QWidget *parent, const QString &name)> confirmReplace;
    };

    explicit APLAudioUnitEditor(QWidget *parent = nullptr);
    ~APLAudioUnitEditor() override;

    void setPrompts(Prompts prompts) { prompts_ = std::move(prompts); }

    // Builds the editor for the processor (none for null); the same one
    // again changes nothing. Read the container's kind at this moment.
    void setProcessor(APLAudioUnitAudioProcessor *processor);

    // The unit's view: its own, or the generic one; null before a processor.
    QWidget *contentView() const { return contentView_; }
    // The unit's view as an image; null without one.
    QImage snapshot() const;

    void toggleEnabled();
    void updateEnabled();
    // Makes every view read the unit's values again (after a preset).
    void updateParameters();

    // Presets.
    void updatePresetsMenu();
    QMenu *presetsMenu() const;
    APLAudioUnitUserPresetGroup &systemPresets() { return *systemPresets_; }
    APLAudioUnitUserPresetGroup &userPresets() { return *userPresets_; }
    // The name of the preset last loaded or saved; empty for none.
    QString presentPresetName() const { return presentPresetName_; }
    void loadPreset();
    void loadPresetFromURL(const QUrl &file);
    void savePreset();
    // Tag 1 saves under the typed name; any tag then closes the panel,
    // unless saving must ask again (replace refused, bad name, folder
    // without permission).
    void closeSavePresetPanel(int tag);
    void manageUserPresets();
    void closeManagePanel(int tag);
    QDialog *savePresetPanel() const { return savePresetPanel_; }
    QDialog *managePanel() const { return managePanel_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void tearDown();
    void buildBar();
    QWidget *makeUnitView();
    void layOut();
    void audioUnitFrameDidChange();
    void buildSavePresetPanel();
    void buildManagePanel();
    void reloadManageTable();
    void renamePreset(QListWidgetItem *item);
    void deleteSelectedPreset();
    bool isContainerAWindow() const;

    APLAudioUnitAudioProcessor *unitProcessor_ = nullptr;
    std::unique_ptr<APLAudioUnitUserPresetGroup> systemPresets_;
    std::unique_ptr<APLAudioUnitUserPresetGroup> userPresets_;
    APLAudioUnitEditorBarView *barView_ = nullptr;
    QToolButton *presetsPopup_ = nullptr;
    QCheckBox *enabledButton_ = nullptr;
    QPointer<QDialog> savePresetPanel_;
    QLineEdit *savePresetText_ = nullptr;
    QPointer<QDialog> managePanel_;
    QListWidget *manageTable_ = nullptr;
    QPointer<QWidget> contentView_;
    APLAudioUnitGenericView *genericView_ = nullptr;
    QString presentPresetName_;
    Prompts prompts_;
    ZEPObservation enabledObservation_;
};
