/*
 * Shows an audio unit's view together with a bar that switches the unit on or off and manages its
 * presets. setProcessor() drives the setup: it removes the previous view, makes the new one, fits
 * the editor around it and fills the presets menu from a system and a user folder. Later size
 * changes of the unit view arrive through the event filter and are passed on to the container.
 * Saving, renaming and deleting presets end in updatePresetsMenu(), which refreshes both preset
 * groups, so it has to run before anything that reads them again.
 */
#include "editors/APLAudioUnitEditor.h"

#include "editors/APLAudioUnitEditorBarView.h"
#include "editors/APLAudioUnitGenericView.h"
#include "foundation/system/ZEPError.h"
#include "foundation/system/ZEPURLExtension.h"
#include "foundation/text/ZEPFormat.h"
#include "foundation/text/ZEPLocalizedString.h"
#include "ui/controls/ZEPPopover.h"
#include "units/APLAudioUnitAudioProcessor.h"
#include "units/APLAudioUnitPreset.h"
#include "units/ZEPAudioComponentInstance.h"

#include <QCheckBox>
#include <QDebug>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QString presetsText(const char *key)
{
    return ZEPLocalizedString(QStringLiteral("APLAudioUnitEditor_presets_") + QLatin1String(key));
}

// The tag with which closeSavePresetPanel() saves; any other tag only closes the panel.
constexpr int savePresetTag = 1;
// Where the bar leaves the unit view in a popover: 40 points above, 40 below.
constexpr int popoverMargin = 40;

// The two questions that wait for an answer are replaceable functions. Callers check that each is
// set: without a file prompt nothing is loaded, and without a replace prompt an existing preset is
// not overwritten.
APLAudioUnitEditor::Prompts defaultPrompts()
{
    return {[](QWidget *parent) {
                return QFileDialog::getOpenFileUrl(parent, QString(), QUrl(),
                                                   QStringLiteral("Presets (*.") + APLAudioUnitPreset::extension
                                                       + QLatin1Char(')'));
            },
            [](QWidget *parent, const QString &name) {
                QMessageBox box(parent);
                box.setText(ZEPStringWithFormat(presetsText("replaceAlert_title"), name));
                box.setInformativeText(presetsText("replaceAlert_message"));
                QPushButton *replace = box.addButton(presetsText("replaceAlert_replace"), QMessageBox::AcceptRole);
                box.addButton(presetsText("replaceAlert_cancel"), QMessageBox::RejectRole);
                box.exec();
                // Only the replace button counts as consent, so dismissing the box in any other
                // way keeps the old preset.
                return box.clickedButton() == replace;
            }};
}

// Does nothing for an empty error, so callers can pass on what a failed call left behind without
// checking it first.
void alert(const ZEPErrorRef &error)
{
    if (error)
        error->alert();
}

} // namespace

APLAudioUnitEditor::APLAudioUnitEditor(QWidget *parent)
    : ZEPAudioProcessorEditor(nullptr, parent), prompts_(defaultPrompts())
{
    buildBar();
}

APLAudioUnitEditor::~APLAudioUnitEditor()
{
    // The observation's callback uses this editor, so it has to end while the members it touches
    // still exist.
    tearDown();
}

void APLAudioUnitEditor::buildBar()
{
    barView_ = new APLAudioUnitEditorBarView(this);
    auto *layout = new QHBoxLayout(barView_);
    layout->setContentsMargins(8, 6, 8, 6);
    enabledButton_ = new QCheckBox(ZEPLocalizedString(QStringLiteral("APLAudioUnitEditor_enabled")), barView_);
    enabledButton_->setObjectName(QStringLiteral("enabledButton"));
    // clicked is emitted for the user's clicks but not for setChecked(), so updateEnabled() can
    // set the box without toggling the processor again.
    connect(enabledButton_, &QCheckBox::clicked, this, [this] { toggleEnabled(); });
    presetsPopup_ = new QToolButton(barView_);
    presetsPopup_->setObjectName(QStringLiteral("presetsPopup"));
    presetsPopup_->setText(presetsText("presets"));
    presetsPopup_->setPopupMode(QToolButton::InstantPopup);
    presetsPopup_->setMenu(new QMenu(presetsPopup_));
    layout->addWidget(enabledButton_);
    layout->addStretch();
    layout->addWidget(presetsPopup_);
}

QMenu *APLAudioUnitEditor::presetsMenu() const
{
    return presetsPopup_->menu();
}

// Any container other than a popover counts as a window. Without a container the answer is false,
// so the editor gets the popover layout and hides its bar.
bool APLAudioUnitEditor::isContainerAWindow() const
{
    return container() != nullptr && qobject_cast<ZEPPopover *>(container()) == nullptr;
}

// Ends the observation and the event filter before deleting the view, so neither calls back into
// the editor during the deletion. genericView_ is either null or the same object as contentView_,
// so it is cleared and not deleted a second time.
void APLAudioUnitEditor::tearDown()
{
    enabledObservation_ = ZEPObservation();
    if (contentView_)
        contentView_->removeEventFilter(this);
    delete contentView_;
    genericView_ = nullptr;
}

void APLAudioUnitEditor::setProcessor(APLAudioUnitAudioProcessor *processor)
{
    if (processor == unitProcessor_)
        return;
    // The old view was made for the old processor's unit, so it goes before the pointer is
    // exchanged.
    tearDown();
    unitProcessor_ = processor;
    ZEPAudioProcessorEditor::setProcessor(processor);
    if (processor == nullptr)
        return;
    contentView_ = makeUnitView();
    if (!contentView_) {
        qWarning() << "No suitable UI found for AU";
        return;
    }
    // Changing a widget's parent hides it, so show() has to follow.
    contentView_->setParent(this);
    contentView_->show();
    layOut();
    // Installed only after the view is shown and laid out, so that resize events from this setup
    // do not resize the container; later ones do.
    contentView_->installEventFilter(this);
    if (isContainerAWindow())
        container()->setWindowTitle(processor->name());
    barView_->setVisible(isContainerAWindow());

    updateEnabled();
    // Keeps the checkbox right when the processor is switched from somewhere other than this bar.
    enabledObservation_ = processor->observe(APLAudioUnitAudioProcessor::Key::enabled,
                                             [this](const ZEPObservedChange &) { updateEnabled(); });

    // Both groups must exist before updatePresetsMenu() runs, since it reads each of them.
    systemPresets_ = std::make_unique<APLAudioUnitUserPresetGroup>(
        APLAudioUnitPreset::systemFolder(processor->manufacturer(), processor->name()));
    systemPresets_->setName(presetsText("systemPresets"));
    userPresets_ = std::make_unique<APLAudioUnitUserPresetGroup>(
        APLAudioUnitPreset::userFolder(processor->manufacturer(), processor->name()));
    userPresets_->setName(presetsText("userPresets"));
    updatePresetsMenu();
}

// Prefers the view the unit supplies itself. Both the property call and the function pointer must
// be good; otherwise the generic view is used. Null comes back when the processor has no unit or
// the unit's own factory returns none.
QWidget *APLAudioUnitEditor::makeUnitView()
{
    ZEPAudioComponentInstance *unit = unitProcessor_->audioUnit();
    if (unit == nullptr)
        return nullptr;
    ZEPAudioUnitViewFactory factory;
    quint32 size = sizeof factory;
    if (unit->getProperty(ZEPAudioUnit::ConfigurationViewProperty, ZEPAudioUnit::GlobalScope, 0, &factory, &size)
            == ZEPAudioUnit::NoError
        && factory.makeView != nullptr)
        return factory.makeView(unit, this);
    genericView_ = new APLAudioUnitGenericView(*unitProcessor_, this);
    return genericView_;
}

// The editor takes its size from the unit view, not the other way round. In a window the bar's
// height is added above the view. In a popover a view of 400 by 300 sits at y = 40 and the editor
// becomes 400 by 380.
void APLAudioUnitEditor::layOut()
{
    const QSize unit = contentView_->size();
    if (isContainerAWindow()) {
        barView_->setGeometry(0, 0, unit.width(), APLAudioUnitEditorBarView::height);
        contentView_->move(0, APLAudioUnitEditorBarView::height);
        resize(unit.width(), unit.height() + APLAudioUnitEditorBarView::height);
    } else {
        contentView_->move(0, popoverMargin);
        resize(unit.width(), unit.height() + 2 * popoverMargin);
    }
}

bool APLAudioUnitEditor::eventFilter(QObject *watched, QEvent *event)
{
    // Not consumed: the event goes on, so the view still handles its own resize.
    if (watched == contentView_ && event->type() == QEvent::Resize)
        audioUnitFrameDidChange();
    if (watched == manageTable_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if ((key == Qt::Key_Delete || key == Qt::Key_Backspace) && managePanel_ && managePanel_->isVisible()) {
            deleteSelectedPreset();
            // Consumed, so the list does not act on the key as well.
            return true;
        }
    }
    return ZEPAudioProcessorEditor::eventFilter(watched, event);
}

void APLAudioUnitEditor::audioUnitFrameDidChange()
{
    // Has to come first, because the container is sized from the editor's new size.
    layOut();
    QWidget *holder = container();
    if (holder == nullptr)
        return;
    if (!isContainerAWindow()) {
        holder->resize(size());
        return;
    }
    // The window keeps its top edge and never goes below its minimum.
    holder->resize(std::max(holder->minimumWidth(), width()), std::max(holder->minimumHeight(), height()));
}

// Gives a null image when there is no unit view.
QImage APLAudioUnitEditor::snapshot() const
{
    return contentView_ ? contentView_->grab().toImage() : QImage();
}

// Toggles the processor's own state rather than copying the checkbox, which Qt has already flipped
// by the time of the click. The update afterwards makes the box show what the processor reports.
void APLAudioUnitEditor::toggleEnabled()
{
    if (unitProcessor_ != nullptr)
        unitProcessor_->setEnabled(!unitProcessor_->isEnabled());
    updateEnabled();
}

void APLAudioUnitEditor::updateEnabled()
{
    if (unitProcessor_ != nullptr)
        enabledButton_->setChecked(unitProcessor_->isEnabled());
}

// Only the generic view is refreshed here; a view supplied by the unit is not told.
void APLAudioUnitEditor::updateParameters()
{
    if (genericView_ != nullptr)
        genericView_->refresh();
}

// Rebuilds the whole menu each time. It stays empty until a processor with a view has been set,
// because the preset groups are made only then.
void APLAudioUnitEditor::updatePresetsMenu()
{
    QMenu *menu = presetsMenu();
    // The submenus are the menu's children; clear() keeps them.
    qDeleteAll(menu->findChildren<QMenu *>(QString(), Qt::FindDirectChildrenOnly));
    menu->clear();
    if (!userPresets_)
        return;
    menu->addAction(presetsText("load"), this, [this] { loadPreset(); });
    menu->addAction(presetsText("save"), this, [this] { savePreset(); });
    menu->addAction(presetsText("manage"), this, [this] { manageUserPresets(); });
    menu->addSeparator();
    // Our units carry no factory presets.
    QMenu *factory = menu->addMenu(presetsText("factory"));
    // A disabled entry, so the submenu shows that it is empty instead of opening blank.
    factory->addAction(presetsText("none"))->setEnabled(false);
    const auto load = [this](const QUrl &file) { loadPresetFromURL(file); };
    for (auto [group, title] : {std::pair{systemPresets_.get(), "system"}, std::pair{userPresets_.get(), "user"}}) {
        group->refresh();
        std::unique_ptr<QMenu> submenu = group->menu(load);
        submenu->setTitle(presetsText(title));
        // Passing the window flags along keeps the submenu a popup; setParent() without them would
        // turn it into a plain child widget. The menu owns it from here on, which is why the
        // unique_ptr releases it below and the next rebuild finds and deletes it as a direct
        // child.
        submenu->setParent(menu, submenu->windowFlags());
        menu->addMenu(submenu.release());
    }
}

void APLAudioUnitEditor::loadPreset()
{
    // Cancelling the dialog gives an empty URL, which ends the load without a message.
    const QUrl file = prompts_.choosePresetFile ? prompts_.choosePresetFile(this) : QUrl();
    if (!file.isEmpty())
        loadPresetFromURL(file);
}

void APLAudioUnitEditor::loadPresetFromURL(const QUrl &file)
{
    if (unitProcessor_ == nullptr)
        return;
    ZEPErrorRef error;
    if (!APLAudioUnitPreset::loadIntoProcessor(file, *unitProcessor_, &error)) {
        alert(error);
        return;
    }
    // Reached only after a successful load, so a failure keeps the former name. Only the last
    // suffix is cut: a file named "Warm.v2" plus the extension gives "Warm.v2". savePreset()
    // offers this name next time.
    presentPresetName_ = QFileInfo(file.toLocalFile()).completeBaseName();
    updateParameters();
}

// Runs once, on the first save; the panel is then kept and reused. The buttons call
// closeSavePresetPanel() directly instead of accepting the dialog, so that method can leave the
// panel open when the name is refused.
void APLAudioUnitEditor::buildSavePresetPanel()
{
    savePresetPanel_ = new QDialog(this);
    savePresetPanel_->setObjectName(QStringLiteral("savePresetPanel"));
    auto *layout = new QVBoxLayout(savePresetPanel_);
    savePresetText_ = new QLineEdit(savePresetPanel_);
    savePresetText_->setObjectName(QStringLiteral("savePresetText"));
    layout->addWidget(savePresetText_);
    auto *buttons = new QDialogButtonBox(savePresetPanel_);
    QPushButton *save = buttons->addButton(presetsText("save"), QDialogButtonBox::AcceptRole);
    save->setObjectName(QStringLiteral("savePresetButton"));
    QPushButton *cancel = buttons->addButton(presetsText("replaceAlert_cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancelPresetButton"));
    connect(save, &QPushButton::clicked, this, [this] { closeSavePresetPanel(savePresetTag); });
    connect(cancel, &QPushButton::clicked, this, [this] { closeSavePresetPanel(0); });
    layout->addWidget(buttons);
}

void APLAudioUnitEditor::savePreset()
{
    if (unitProcessor_ == nullptr)
        return;
    if (!savePresetPanel_)
        buildSavePresetPanel();
    savePresetText_->setText(presentPresetName_);
    savePresetPanel_->setWindowModality(isContainerAWindow() ? Qt::WindowModal : Qt::ApplicationModal);
    // open() returns at once; the outcome arrives later through closeSavePresetPanel().
    savePresetPanel_->open();
}

// Each early return leaves the panel open with the typed text, so the user can correct the name or
// cancel. Cancelling skips the whole save branch and goes straight to done().
void APLAudioUnitEditor::closeSavePresetPanel(int tag)
{
    if (tag == savePresetTag) {
        ZEPErrorRef error;
        const std::optional<QString> name = APLAudioUnitPreset::fileNameForPresetName(savePresetText_->text());
        if (!name) {
            (void)APLAudioUnitPresetError::report(&error, APLAudioUnitPresetError::InvalidName,
                                                  "APLAudioUnitPreset_action_save");
            alert(error);
            return;
        }
        const QUrl folder = userPresets_->url();
        // The extension is appended to the full name, so a dot typed by the user stays part of the
        // name.
        const QUrl file = QUrl::fromLocalFile(folder.toLocalFile() + QLatin1Char('/') + *name + QLatin1Char('.')
                                              + APLAudioUnitPreset::extension);
        if (ZEPURLExtension::existsAsFile(file)
            && !(prompts_.confirmReplace && prompts_.confirmReplace(savePresetPanel_, *name)))
            return;
        // Only a missing permission stops here. After any other failure the save is still tried
        // and reports its own result.
        if (!ZEPURLExtension::createDirectory(folder, &error) && error
            && error->code() == ZEPFileError::WriteNoPermissionError) {
            alert(error);
            return;
        }
        presentPresetName_ = *name;
        // The old preset stays until the new one is written whole. A
        // failure is shown, not only logged: the panel would otherwise
        // close as if the preset were saved.
        if (!APLAudioUnitPreset::saveFromProcessor(*unitProcessor_, file, &error)) {
            qWarning().noquote() << ZEPStringWithFormat("write AU parameters to %@ failed", file.toLocalFile());
            alert(error);
        }
        // Refreshes the user group, so the new preset appears in the menu and in the manage table
        // when that is next opened.
        updatePresetsMenu();
    }
    savePresetPanel_->done(tag);
}

void APLAudioUnitEditor::buildManagePanel()
{
    managePanel_ = new QDialog(this);
    managePanel_->setObjectName(QStringLiteral("managePanel"));
    auto *layout = new QVBoxLayout(managePanel_);
    manageTable_ = new QListWidget(managePanel_);
    manageTable_->setObjectName(QStringLiteral("manageTable"));
    // Brings the Delete and Backspace keys to eventFilter().
    manageTable_->installEventFilter(this);
    // itemChanged is emitted for changes made by code as well as for the user's edits, so
    // reloadManageTable() has to block it while filling the rows.
    connect(manageTable_, &QListWidget::itemChanged, this, [this](QListWidgetItem *item) { renamePreset(item); });
    layout->addWidget(manageTable_);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, managePanel_);
    buttons->button(QDialogButtonBox::Close)->setObjectName(QStringLiteral("closeManageButton"));
    connect(buttons, &QDialogButtonBox::rejected, this, [this] { closeManagePanel(0); });
    layout->addWidget(buttons);
}

void APLAudioUnitEditor::manageUserPresets()
{
    if (!userPresets_)
        return;
    if (!managePanel_)
        buildManagePanel();
    // Needs the table, so it comes after buildManagePanel(). It runs at every opening, because
    // presets may have been saved since the last one.
    reloadManageTable();
    managePanel_->setWindowModality(isContainerAWindow() ? Qt::WindowModal : Qt::ApplicationModal);
    managePanel_->open();
}

void APLAudioUnitEditor::closeManagePanel(int tag)
{
    if (managePanel_)
        managePanel_->done(tag);
}

// Shows the user group as it stands and does not refresh it. After a change on disk,
// updatePresetsMenu() must therefore run first.
void APLAudioUnitEditor::reloadManageTable()
{
    // Without this, setting a row's text would call renamePreset(), which reloads the table in the
    // middle of this loop.
    const QSignalBlocker blocker(manageTable_);
    manageTable_->clear();
    for (std::size_t index = 0; index < userPresets_->numberOfItems(); ++index) {
        const APLAudioUnitUserPresetGroup::Item &item = *userPresets_->itemAtIndex(index);
        auto *row = new QListWidgetItem(manageTable_);
        if (const auto *preset = std::get_if<QUrl>(&item)) {
            // A file row: renamed by editing, deleted by key.
            row->setText(QFileInfo(preset->toLocalFile()).completeBaseName());
            row->setData(Qt::UserRole, *preset);
            row->setFlags(row->flags() | Qt::ItemIsEditable);
        } else {
            // A folder row gets no URL in its user data. renamePreset() and deleteSelectedPreset()
            // recognise it by that and leave it alone.
            row->setText(std::get<std::shared_ptr<APLAudioUnitUserPresetGroup>>(item)->name());
            row->setFlags(row->flags() & ~Qt::ItemIsEditable);
        }
    }
    // Nothing stays selected after a reload, so a second press of Delete cannot remove a
    // neighbouring preset.
    manageTable_->clearSelection();
}

void APLAudioUnitEditor::renamePreset(QListWidgetItem *item)
{
    const QUrl file = item->data(Qt::UserRole).toUrl();
    // Folder rows and edits that leave the name as it was end here, without touching the disk.
    if (file.isEmpty() || item->text() == QFileInfo(file.toLocalFile()).completeBaseName())
        return;
    ZEPErrorRef error;
    const std::optional<QString> name = APLAudioUnitPreset::fileNameForPresetName(item->text());
    // The extension is given, so a dot in the name is kept as typed.
    const bool renamed =
        name ? ZEPURLExtension::renameTo(file, *name + QLatin1Char('.') + APLAudioUnitPreset::extension, &error)
             : APLAudioUnitPresetError::report(&error, APLAudioUnitPresetError::InvalidName,
                                               "APLAudioUnitPreset_action_rename");
    if (!renamed)
        alert(error);
    updatePresetsMenu();
    // Also runs after a failed rename, which puts the old name back in the row. The reload deletes
    // the item passed in, so it must not be used after this.
    reloadManageTable();
}

void APLAudioUnitEditor::deleteSelectedPreset()
{
    const QListWidgetItem *row = manageTable_->currentItem();
    // A list can have a current row that is not selected, so both are checked before a file is
    // chosen for deletion.
    const QUrl file = row != nullptr && row->isSelected() ? row->data(Qt::UserRole).toUrl() : QUrl();
    if (file.isEmpty())
        return; // no row, or a folder row: nothing is deleted
    ZEPErrorRef error;
    if (!ZEPURLExtension::deleteItem(file, &error))
        alert(error);
    // Refreshes the user group first, so that the reloaded table reflects the folder after the
    // deletion.
    updatePresetsMenu();
    reloadManageTable();
}
