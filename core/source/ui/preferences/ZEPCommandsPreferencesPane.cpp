/*
 * Shows the application's command tree as an outline with check boxes and shortcuts, and lets the
 * user record shortcuts and manage preset files. The rows are a disposable copy: updateContents
 * hands the search to the groups as a predicate and rebuilds the model, while edits go to the
 * commands themselves and lead to another rebuild. A shortcut being recorded stays in the editing
 * fields, from openSetCommandPanel through receiveKeyDownEvent and showPending, until
 * closeSetCommandPanel writes it for okTag. Loaded and imported presets both pass through
 * applyAsCurrentSet, which replaces the current set's file before the application reloads it.
 */
#include "ui/preferences/ZEPCommandsPreferencesPane.h"

#include "foundation/archives/ZEPPropertyList.h"
#include "foundation/system/ZEPClassRegistry.h"
#include "foundation/system/ZEPOwnFile.h"
#include "foundation/system/ZEPRegularFile.h"
#include "foundation/system/ZEPURLExtension.h"
#include "foundation/text/ZEPFormat.h"
#include "foundation/text/ZEPLocalizedString.h"
#include "ui/application/ZEPEventExtension.h"
#include "ui/commands/ZEPCommand.h"
#include "ui/commands/ZEPCommandGroup.h"
#include "ui/commands/ZEPCommandHierarchy.h"
#include "ui/commands/ZEPResponder.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyle>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <functional>

ZEP_REGISTER_CLASS(ZEPPreferencesPane, ZEPCommandsPreferencesPane)

namespace {

// Cell positions within a row. loadView creates the model with three columns and
// fitColumnsToContents indexes its widths by these values, so a new column means changing all of
// them together.
enum Column
{
    DescriptionColumn,
    EnabledColumn,
    ShortcutColumn,
};

// Handed by the OK and Save buttons to the close methods and on to QDialog::done. Cancel passes 0,
// so the two values agree with QDialog's Accepted and Rejected.
constexpr int okTag = 1;
// What an outline row stands for.
constexpr int commandRole = Qt::UserRole + 1;
// A command row sets only commandRole and a group row only groupRole, both on the description
// cell. Reading the role a row lacks gives a null pointer, which is how the handlers tell the two
// kinds apart.
constexpr int groupRole = Qt::UserRole + 2;

// Adds the pane's prefix to the key, so "save" is looked up as "ZEPCommandsPreferencesPane_save".
QString paneText(const char *key)
{
    return ZEPLocalizedString(QStringLiteral("ZEPCommandsPreferencesPane_") + QLatin1String(key));
}

// The text as compared by the title search: without accents and with
// Unicode's case folding.
QString searchForm(const QString &text)
{
    // Decomposition splits "É" into "E" and a combining accent; the loop drops the accent and
    // folding gives "e". Both the typed text and the titles go through this, so "cafe" finds
    // "Café" and the reverse.
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString folded;
    folded.reserve(decomposed.size());
    for (const QChar character : decomposed) {
        if (character.category() != QChar::Mark_NonSpacing)
            folded.append(character);
    }
    return folded.toCaseFolded();
}

// Returns true only for the first button. Dismissing the box with Escape counts as the reject
// button, so it answers no.
bool ask(QWidget *parent, const QString &title, const QString &message, const QString &yes, const QString &no)
{
    QMessageBox box(parent);
    box.setText(title);
    box.setInformativeText(message);
    QPushButton *first = box.addButton(yes, QMessageBox::AcceptRole);
    box.addButton(no, QMessageBox::RejectRole);
    box.exec();
    return box.clickedButton() == first;
}

ZEPCommandsPreferencesPane::Prompts defaultPrompts()
{
    // The initializers below follow the field order of Prompts: import, export, replace, restore.
    // The filter is captured by value because the lambdas outlive this call.
    const QString filter = QStringLiteral("Shortcuts (*.plist)");
    return {[filter](QWidget *parent) { return QFileDialog::getOpenFileUrl(parent, QString(), QUrl(), filter); },
            [filter](QWidget *parent, const QString &name) {
                return QFileDialog::getSaveFileUrl(parent, QString(), QUrl::fromLocalFile(name), filter);
            },
            [](QWidget *parent, const QString &name) {
                return ask(parent, ZEPStringWithFormat(paneText("savePresetConflict_title"), name),
                           paneText("savePresetConflict_message"), paneText("savePresetConflict_replace"),
                           paneText("savePresetConflict_cancel"));
            },
            [](QWidget *parent) {
                return ask(parent, paneText("restoreDefaults_title"), paneText("restoreDefaults_message"),
                           paneText("restoreDefaults_restore"), paneText("restoreDefaults_cancel"));
            }};
}

// Callers check for null, so the pane can exist without an application and then shows no commands.
ZEPApplication *application()
{
    return ZEPApplication::sharedApplication();
}

} // namespace

ZEPCommandsPreferencesPane::ZEPCommandsPreferencesPane() : prompts_(defaultPrompts())
{
    // Subscribes to the groups that exist now, so that a change in their items rebuilds the
    // outline. The rows hold raw pointers to commands and groups and must not be used after the
    // tree has changed.
    if (ZEPApplication *app = application()) {
        for (ZEPCommandGroup *group : app->commandGroups())
            observations_.observe(*group, ZEPCommandGroup::Key::items,
                                  [this](const ZEPObservedChange &) { updateContents(); });
    }
}

ZEPCommandsPreferencesPane::~ZEPCommandsPreferencesPane()
{
    // Both sheets are children of the table, which the base class deletes only after this
    // destructor has finished. Deleting them here lets them go while the pane their buttons call
    // is still whole. If the view went first, the QPointers are already null and the deletes do
    // nothing.
    delete setCommandPanel_;
    delete savePresetPanel_;
}

QWidget *ZEPCommandsPreferencesPane::loadView()
{
    auto *view = new QWidget;
    auto *layout = new QVBoxLayout(view);
    auto *top = new QHBoxLayout;
    searchText_ = new QLineEdit(view);
    searchText_->setObjectName(QStringLiteral("searchText"));
    searchText_->setClearButtonEnabled(true);
    presetsPopup_ = new QToolButton(view);
    presetsPopup_->setObjectName(QStringLiteral("presetsPopup"));
    presetsPopup_->setText(paneText("presets"));
    presetsPopup_->setPopupMode(QToolButton::InstantPopup);
    presetsPopup_->setMenu(new QMenu(presetsPopup_));
    top->addWidget(searchText_, 1);
    top->addWidget(presetsPopup_);
    layout->addLayout(top);

    // The model belongs to the view, as the widgets do, so deleting the view frees them together.
    model_ = new QStandardItemModel(0, 3, view);
    table_ = new QTreeView(view);
    table_->setObjectName(QStringLiteral("table"));
    table_->setModel(model_);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->header()->setStretchLastSection(false);
    table_->header()->setSectionResizeMode(DescriptionColumn, QHeaderView::Stretch);
    layout->addWidget(table_);

    connect(searchText_, &QLineEdit::textChanged, this, [this](const QString &text) {
        updateContents();
        if (text.isEmpty())
            table_->collapseAll();
        else
            table_->expandAll();
    });
    connect(model_, &QStandardItemModel::itemChanged, this, &ZEPCommandsPreferencesPane::outlineItemChanged);
    connect(table_, &QTreeView::doubleClicked, this, [this](const QModelIndex &index) {
        // The click may land on any column, but only the description cell carries the command. A
        // group row yields null here, which openSetCommandPanel ignores.
        const QModelIndex description = index.siblingAtColumn(DescriptionColumn);
        openSetCommandPanel(static_cast<ZEPCommand *>(description.data(commandRole).value<void *>()));
    });
    updateContents();
    updatePresetsMenu();
    return view;
}

void ZEPCommandsPreferencesPane::paneWillBecomeFront()
{
    updateContents();
    updatePresetsMenu();
}

// Safe to call at any time on the main thread: it keeps no state from the previous rows and reads
// everything again from the commands and the search field.
void ZEPCommandsPreferencesPane::updateContents()
{
    ZEPApplication *app = application();
    // The constructor's observations can call this before loadView has made the model and the
    // search field.
    if (model_ == nullptr || app == nullptr)
        return;
    const QString search = searchForm(searchText_->text());
    // With no search text the predicate stays empty, and it is still passed to the groups so that
    // it replaces the one from an earlier search.
    ZEPCommandGroup::Predicate predicate;
    if (!search.isEmpty())
        predicate = [search](const ZEPCommand &command) { return searchForm(command.title()).contains(search); };
    for (ZEPCommandGroup *group : app->commandGroups())
        group->setPredicate(predicate);

    // Filling the model must not look like the user ticking boxes, which would reach
    // outlineItemChanged. The blocker also hides the row changes from the table, which is why the
    // table is reset by hand below.
    const QSignalBlocker blocker(model_);
    model_->removeRows(0, model_->rowCount());
    model_->setHorizontalHeaderLabels({paneText("description"), paneText("enabled"), paneText("shortcut")});
    for (ZEPCommandGroup *group : app->commandHierarchy()) {
        if (!group->localCommandsAndGroups().isEmpty())
            fillGroup(*model_->invisibleRootItem(), *group);
    }
    // Makes the table read the silently rebuilt model. A reset also forgets which groups were
    // open, so search results are expanded again after it.
    table_->reset();
    if (!search.isEmpty())
        table_->expandAll();
    fitColumnsToContents();
}

void ZEPCommandsPreferencesPane::fitColumnsToContents()
{
    // Every column as wide as its widest text, the rows of closed groups
    // counted too, so no title is cut; the table at least that wide.
    const QFontMetrics metrics(table_->font());
    QStyle *style = table_->style();
    // The style's text margin on both sides plus 8 spare pixels: a margin of 2 gives 2 * (2 + 1) +
    // 8 = 14.
    const int padding = 2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table_) + 1) + 8;
    const int checkWidth = style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, table_) + padding;
    std::array<int, 3> widths{};
    // Starts from the widths the header labels need, so an empty outline still shows its titles in
    // full.
    for (int column = 0; column < int(widths.size()); ++column)
        widths[std::size_t(column)] = table_->header()->sectionSizeHint(column);
    // Walks the model rather than the view, depth first. It is a std::function because the lambda
    // has to call itself by name.
    const std::function<void(const QModelIndex &, int)> measure = [&](const QModelIndex &parent, int depth) {
        for (int row = 0; row < model_->rowCount(parent); ++row) {
            const QModelIndex description = model_->index(row, DescriptionColumn, parent);
            // Top-level rows are already indented by one step for the branch arrow, hence the
            // added one. With an indentation of 20, a command directly inside a top-level group
            // has depth 1 and starts at 40.
            const int indent = table_->indentation() * (depth + 1);
            widths[0] =
                std::max(widths[0], indent + metrics.horizontalAdvance(description.data().toString()) + padding);
            widths[1] = std::max(widths[1], checkWidth);
            const QString shortcut = model_->index(row, ShortcutColumn, parent).data().toString();
            widths[2] = std::max(widths[2], metrics.horizontalAdvance(shortcut) + padding);
            measure(description, depth + 1);
        }
    };
    measure(QModelIndex(), 0);
    // The description column is in Stretch mode and takes whatever is left, so only the other two
    // are set. Its measured width counts in the table's minimum width instead.
    table_->header()->resizeSection(EnabledColumn, widths[1]);
    table_->header()->resizeSection(ShortcutColumn, widths[2]);
    // Leaves room for the frame on both sides and for a vertical scroll bar, which would otherwise
    // take its width from the description column.
    const int frame = 2 * table_->frameWidth() + style->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, table_);
    table_->setMinimumWidth(widths[0] + widths[1] + widths[2] + frame);
}

// Appends one row for the group and then, below its description cell, a row for each command and,
// by recursion, each child group. The order is that of localCommandsAndGroups.
void ZEPCommandsPreferencesPane::fillGroup(QStandardItem &parent, ZEPCommandGroup &group)
{
    auto *description = new QStandardItem(
        ZEPStringWithFormat(QStringLiteral("%@ %@"), group.title(), group.isMenu() ? paneText("menu") : QString()));
    description->setData(QVariant::fromValue(static_cast<void *>(&group)), groupRole);
    auto *enabled = new QStandardItem;
    enabled->setCheckable(true);
    // Without user tristate a click switches only between checked and unchecked, so clicking a
    // partly checked group checks it. The partial state is set from code alone.
    enabled->setUserTristate(false);
    // Negative means mixed, zero off and positive on: -1 shows a partial mark, 1 a tick.
    const int state = group.enabled();
    enabled->setCheckState(state < 0 ? Qt::PartiallyChecked : state > 0 ? Qt::Checked : Qt::Unchecked);
    parent.appendRow({description, enabled, new QStandardItem});
    for (ZEPCommandItem *item : group.localCommandsAndGroups()) {
        if (ZEPCommandGroup *child = item->group()) {
            fillGroup(*description, *child);
            continue;
        }
        ZEPCommand *command = item->command();
        auto *title = new QStandardItem(command->title());
        title->setData(QVariant::fromValue(static_cast<void *>(command)), commandRole);
        auto *on = new QStandardItem;
        on->setCheckable(true);
        on->setCheckState(command->enabled() ? Qt::Checked : Qt::Unchecked);
        auto *shortcut = new QStandardItem(command->displayString());
        // Commands that are off are shown dimmed.
        if (!command->enabled()) {
            for (QStandardItem *cell : {title, shortcut})
                cell->setForeground(Qt::lightGray);
        }
        description->appendRow({title, on, shortcut});
    }
}

// Carries a changed check box over to the command or group of its row. Switching a group can alter
// the boxes of rows above and below it, and the rebuild at the end brings them all up to date.
void ZEPCommandsPreferencesPane::outlineItemChanged(QStandardItem *item)
{
    if (item->column() != EnabledColumn)
        return;
    const QModelIndex description = item->index().siblingAtColumn(DescriptionColumn);
    const bool on = item->checkState() != Qt::Unchecked;
    // The command role is tried first; a null there means that the row stands for a group.
    if (auto *command = static_cast<ZEPCommand *>(description.data(commandRole).value<void *>()))
        command->setEnabled(on);
    else if (auto *group = static_cast<ZEPCommandGroup *>(description.data(groupRole).value<void *>()))
        group->setEnabled(on);
    // Rebuilt after the view is done with the item.
    QMetaObject::invokeMethod(this, &ZEPCommandsPreferencesPane::updateContents, Qt::QueuedConnection);
}

// ---- the set-shortcut sheet ----

void ZEPCommandsPreferencesPane::buildSetCommandPanel()
{
    // As a child of the table the sheet is destroyed with the view, and the QPointer then turns
    // null by itself.
    setCommandPanel_ = new QDialog(table_);
    setCommandPanel_->setObjectName(QStringLiteral("setCommandPanel"));
    // The application hands every key press in the sheet to the pane.
    ZEPResponderChain::setWindowController(*setCommandPanel_, this);
    auto *layout = new QVBoxLayout(setCommandPanel_);
    setCommandHeaderText_ = new QLabel(setCommandPanel_);
    setCommandHeaderText_->setObjectName(QStringLiteral("setCommandHeaderText"));
    setCommandCommandText_ = new QLabel(setCommandPanel_);
    setCommandCommandText_->setObjectName(QStringLiteral("setCommandCommandText"));
    setCommandCommandText_->setAlignment(Qt::AlignCenter);
    setCommandFooterText_ = new QLabel(setCommandPanel_);
    setCommandFooterText_->setObjectName(QStringLiteral("setCommandFooterText"));
    for (QLabel *label : {setCommandHeaderText_, setCommandCommandText_, setCommandFooterText_})
        layout->addWidget(label);
    auto *buttons = new QHBoxLayout;
    setCommandClearButton_ = new QPushButton(paneText("clear"), setCommandPanel_);
    setCommandClearButton_->setObjectName(QStringLiteral("setCommandClearButton"));
    setCommandClearOtherButton_ = new QPushButton(paneText("clearOther"), setCommandPanel_);
    setCommandClearOtherButton_->setObjectName(QStringLiteral("setCommandClearOtherButton"));
    auto *cancel = new QPushButton(paneText("cancel"), setCommandPanel_);
    cancel->setObjectName(QStringLiteral("setCommandCancelButton"));
    setCommandOKButton_ = new QPushButton(paneText("ok"), setCommandPanel_);
    setCommandOKButton_->setObjectName(QStringLiteral("setCommandOKButton"));
    for (QPushButton *button : {setCommandClearButton_, setCommandClearOtherButton_, cancel, setCommandOKButton_}) {
        // QDialog lets Return click an auto-default button. With that off, Return does not press
        // one of these buttons while a shortcut is being recorded.
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    connect(setCommandClearButton_, &QPushButton::clicked, this, &ZEPCommandsPreferencesPane::clearCommand);
    connect(setCommandClearOtherButton_, &QPushButton::clicked, this, &ZEPCommandsPreferencesPane::clearOtherCommand);
    connect(cancel, &QPushButton::clicked, this, [this] { closeSetCommandPanel(0); });
    connect(setCommandOKButton_, &QPushButton::clicked, this, [this] { closeSetCommandPanel(okTag); });
    layout->addLayout(buttons);
}

void ZEPCommandsPreferencesPane::openSetCommandPanel(ZEPCommand *command)
{
    if (command == nullptr)
        return;
    // A sheet dismissed other than through closeSetCommandPanel is only hidden and gets used
    // again, so every label, button and pending value is set anew below.
    if (!setCommandPanel_)
        buildSetCommandPanel();
    editingCommand_ = command;
    // The pending shortcut starts as the command's present one, so pressing OK without typing a
    // key writes back the same values.
    editingKeyEquivalentCode_ = command->keyEquivalentCode();
    editingKeyEquivalentModifiers_ = command->keyEquivalentModifiers();
    setCommandHeaderText_->setText(ZEPStringWithFormat(paneText("setCommandHeader"), command->title()));
    setCommandCommandText_->setText(command->displayString());
    setCommandFooterText_->clear();
    setCommandClearButton_->setEnabled(command->keyEquivalentCode() != 0);
    setCommandClearOtherButton_->setEnabled(false);
    setCommandOKButton_->setEnabled(true);
    setCommandPanel_->setWindowModality(Qt::WindowModal);
    // Returns at once without a modal loop; the outcome arrives through the button slots.
    setCommandPanel_->open();
}

// Records the key press as the pending shortcut. The command itself stays untouched until the
// sheet is closed with okTag.
void ZEPCommandsPreferencesPane::receiveKeyDownEvent(QKeyEvent *event)
{
    if (!setCommandPanel_ || !editingCommand_)
        return;
    const quint16 code = ZEPEventExtension::keyCode(event->key(), event->modifiers());
    editingKeyEquivalentCode_ = code;
    // Masked to the bits a shortcut may hold, because showPending compares modifiers for exact
    // equality and a stray flag would hide a conflict. A key without a code gets no modifiers
    // either, so code 0 means no shortcut at all.
    editingKeyEquivalentModifiers_ =
        code != 0 ? ZEPEventExtension::modifierFlags(event->modifiers()) & ZEPCommand::ModifierMask : 0;
    showPending();
}

// Derives the footer and the three buttons from the pending shortcut. A free one enables OK and
// Clear; one that is taken enables Clear and Clear Other but not OK; a reserved one enables Clear
// alone; code 0 enables OK alone, which removes the shortcut.
void ZEPCommandsPreferencesPane::showPending()
{
    const quint16 code = editingKeyEquivalentCode_;
    const quint64 modifiers = editingKeyEquivalentModifiers_;
    setCommandCommandText_->setText(ZEPCommand::displayStringForKeyCode(code, modifiers));
    QString footer;
    bool ok = true;
    bool clear = code != 0;
    bool clearOther = false;
    if (ZEPApplication *app = application()) {
        for (ZEPCommand *other : app->commands()) {
            // Code 0 is left out, since all commands without a shortcut would match it. If several
            // commands match, the footer names the last.
            if (code != 0 && other->keyEquivalentCode() == code && other->keyEquivalentModifiers() == modifiers) {
                footer = ZEPStringWithFormat(paneText("conflict"), other->title());
                ok = false;
                clearOther = true;
                clear = true;
            }
        }
    }
    // Comes after the conflict search and overrides it: taking a reserved shortcut away from
    // another command would not make it usable.
    if (code != 0 && ZEPCommand::isReservedForKeyCode(code, modifiers)) {
        footer = paneText("reserved");
        clear = true;
        clearOther = false;
        ok = false;
    }
    setCommandFooterText_->setText(footer);
    setCommandOKButton_->setEnabled(ok);
    setCommandClearButton_->setEnabled(clear);
    setCommandClearOtherButton_->setEnabled(clearOther);
}

// Empties only the pending shortcut; the command loses its own when OK is pressed.
void ZEPCommandsPreferencesPane::clearCommand()
{
    editingKeyEquivalentCode_ = 0;
    editingKeyEquivalentModifiers_ = 0;
    setCommandCommandText_->clear();
    setCommandFooterText_->clear();
    setCommandClearButton_->setEnabled(false);
    setCommandOKButton_->setEnabled(true);
}

// Takes the pending shortcut away from every command that holds it, not just the one named in the
// footer. This is saved straight away, so cancelling the sheet afterwards does not give it back.
void ZEPCommandsPreferencesPane::clearOtherCommand()
{
    ZEPApplication *app = application();
    if (app == nullptr)
        return;
    for (ZEPCommand *other : app->commands()) {
        if (other->keyEquivalentCode() == editingKeyEquivalentCode_
            && other->keyEquivalentModifiers() == editingKeyEquivalentModifiers_) {
            other->setKeyEquivalent(QVariant());
            other->setKeyEquivalentCode(0);
            other->setKeyEquivalentModifiers(0);
        }
    }
    app->saveModifiedCommands();
    updateContents();
    setCommandFooterText_->clear();
    // The conflict is gone, so OK may now assign the shortcut, which is still held in the editing
    // fields.
    setCommandOKButton_->setEnabled(true);
    setCommandClearButton_->setEnabled(false);
}

void ZEPCommandsPreferencesPane::closeSetCommandPanel(int tag)
{
    if (!setCommandPanel_)
        return;
    // editingCommand_ is a QPointer: if the command was destroyed while the sheet was open,
    // nothing is written and the sheet simply closes.
    if (tag == okTag && editingCommand_) {
        editingCommand_->setKeyEquivalentCode(editingKeyEquivalentCode_);
        editingCommand_->setKeyEquivalentModifiers(editingKeyEquivalentModifiers_);
        if (ZEPApplication *app = application())
            app->saveModifiedCommands();
        updateContents();
    }
    // Made afresh next time.
    setCommandPanel_->done(tag);
    // Usually called from a click on one of the sheet's own buttons, so the sheet may not be
    // deleted until that signal has returned. The pointer is cleared now so that setCommandPanel
    // reports no open sheet.
    setCommandPanel_->deleteLater();
    setCommandPanel_ = nullptr;
    editingCommand_ = nullptr;
}

// ---- presets ----

QString ZEPCommandsPreferencesPane::commandsFolder() const
{
    return ZEPCommandHierarchy::commandsDirectory().toLocalFile();
}

QMenu *ZEPCommandsPreferencesPane::presetsMenu() const
{
    return presetsPopup_ != nullptr ? presetsPopup_->menu() : nullptr;
}

void ZEPCommandsPreferencesPane::updatePresetsMenu()
{
    QMenu *menu = presetsMenu();
    if (menu == nullptr)
        return;
    menu->clear();
    bool listed = false;
    const std::optional<QList<QUrl>> entries =
        ZEPURLExtension::contentsOfDirectory(QUrl::fromLocalFile(commandsFolder()));
    // A folder that cannot be listed gives no entries, and the menu then holds just the fixed
    // actions.
    for (const QUrl &entry : entries.value_or(QList<QUrl>())) {
        const QString name = QFileInfo(entry.toLocalFile()).fileName();
        // The underscore test is what keeps "_modified.plist", the current set, out of the list of
        // presets.
        if (name.startsWith(QLatin1Char('.')) || name.startsWith(QLatin1Char('_')))
            continue;
        // Only the last suffix is dropped, so "My.Set.plist" appears as "My.Set".
        QAction *item = menu->addAction(QFileInfo(name).completeBaseName());
        item->setData(entry);
        connect(item, &QAction::triggered, this, [this, entry] { loadPreset(entry); });
        listed = true;
    }
    if (listed)
        menu->addSeparator();
    menu->addAction(paneText("save"), this, &ZEPCommandsPreferencesPane::savePreset);
    menu->addAction(paneText("restoreDefaults"), this, &ZEPCommandsPreferencesPane::restoreDefaults);
    menu->addSeparator();
    menu->addAction(paneText("import"), this, &ZEPCommandsPreferencesPane::importPreset);
    menu->addAction(paneText("export"), this, &ZEPCommandsPreferencesPane::exportPreset);
}

void ZEPCommandsPreferencesPane::applyAsCurrentSet(const QUrl &file)
{
    // A FIFO, a device or an oversized file is refused at once, and the
    // current set stays.
    ZEPErrorRef error;
    // Read in full before the folder or the current set is touched, so an unreadable preset
    // changes nothing.
    const std::optional<QByteArray> bytes =
        ZEPRegularFile::contents(file.toLocalFile(), ZEPCommandHierarchy::MaximumCommandsFileSize, &error,
                                 "ZEPCommandsPreferencesPane_action_loadingPreset");
    if (!bytes) {
        if (error)
            error->alert();
        return;
    }
    QDir().mkpath(commandsFolder());
    // Written whole beside the old set, then renamed over it (over a link
    // planted there too, never through it); a failure keeps the old set.
    (void)ZEPOwnFile::write(commandsFolder() + QLatin1Char('/') + ZEPCommandHierarchy::modifiedCommandsFileName(),
                            *bytes);
    if (ZEPApplication *app = application())
        app->loadCommandEquivalents();
    updateContents();
}

void ZEPCommandsPreferencesPane::loadPreset(const QUrl &file)
{
    applyAsCurrentSet(file);
}

void ZEPCommandsPreferencesPane::importPreset()
{
    // A prompt that was not supplied counts as cancelled, here and in the other actions.
    const QUrl file = prompts_.chooseImportFile ? prompts_.chooseImportFile(table_) : QUrl();
    if (!file.isEmpty())
        applyAsCurrentSet(file);
}

void ZEPCommandsPreferencesPane::exportPreset()
{
    const QString suggested = ZEPStringWithFormat(QStringLiteral("Mirovan %@"), paneText("exportSuffix"));
    const QUrl file = prompts_.chooseExportFile ? prompts_.chooseExportFile(table_, suggested) : QUrl();
    ZEPApplication *app = application();
    // Writes the application's present changes rather than copying the current set's file.
    if (!file.isEmpty() && app != nullptr)
        (void)ZEPPropertyList::writeFile(app->modifiedCommands(), file.toLocalFile(), ZEPPropertyList::Format::XML);
}

void ZEPCommandsPreferencesPane::restoreDefaults()
{
    if (!prompts_.confirmRestore || !prompts_.confirmRestore(table_))
        return;
    // The file has to go before the reload, or the old changes would be read back in. A file that
    // does not exist is no error here, as there is then nothing to undo.
    QFile::remove(commandsFolder() + QLatin1Char('/') + ZEPCommandHierarchy::modifiedCommandsFileName());
    if (ZEPApplication *app = application())
        app->loadCommandEquivalents();
    updateContents();
}

void ZEPCommandsPreferencesPane::buildSavePresetPanel()
{
    savePresetPanel_ = new QDialog(table_);
    savePresetPanel_->setObjectName(QStringLiteral("savePresetPanel"));
    auto *layout = new QVBoxLayout(savePresetPanel_);
    savePresetText_ = new QLineEdit(savePresetPanel_);
    savePresetText_->setObjectName(QStringLiteral("savePresetText"));
    layout->addWidget(savePresetText_);
    auto *buttons = new QHBoxLayout;
    auto *cancel = new QPushButton(paneText("savePresetConflict_cancel"), savePresetPanel_);
    savePresetSaveButton_ = new QPushButton(paneText("save"), savePresetPanel_);
    savePresetSaveButton_->setObjectName(QStringLiteral("savePresetSaveButton"));
    buttons->addWidget(cancel);
    buttons->addWidget(savePresetSaveButton_);
    layout->addLayout(buttons);
    // A preset needs a name, so Save follows whether the field has text.
    connect(savePresetText_, &QLineEdit::textChanged, this,
            [this](const QString &text) { savePresetSaveButton_->setEnabled(!text.isEmpty()); });
    connect(cancel, &QPushButton::clicked, this, [this] { closeSavePresetPanel(0); });
    connect(savePresetSaveButton_, &QPushButton::clicked, this, [this] { closeSavePresetPanel(okTag); });
}

void ZEPCommandsPreferencesPane::savePreset()
{
    if (!savePresetPanel_)
        buildSavePresetPanel();
    savePresetText_->clear();
    // Set by hand because clearing a field that is already empty, as in a new sheet, sends no
    // textChanged.
    savePresetSaveButton_->setEnabled(false);
    savePresetPanel_->setWindowModality(Qt::WindowModal);
    savePresetPanel_->open();
}

void ZEPCommandsPreferencesPane::closeSavePresetPanel(int tag)
{
    if (!savePresetPanel_)
        return;
    if (tag == okTag) {
        QString name = savePresetText_->text();
        // Keeps the name a single path component: "a/b" is saved as "a_b.plist" rather than in a
        // subfolder "a".
        name.replace(QLatin1Char('/'), QLatin1Char('_'));
        const QString file = commandsFolder() + QLatin1Char('/') + name + QStringLiteral(".plist");
        // When replacing is declined, the sheet stays open with the typed text so that another
        // name can be tried.
        if (QFileInfo::exists(file) && !(prompts_.confirmReplace && prompts_.confirmReplace(savePresetPanel_, name)))
            return;
        ZEPApplication *app = application();
        if (app != nullptr)
            (void)ZEPPropertyList::writeFile(app->modifiedCommands(), file, ZEPPropertyList::Format::XML);
        updatePresetsMenu();
    }
    savePresetPanel_->done(tag);
    // Deferred for the same reason as in closeSetCommandPanel: the clicked button belongs to this
    // sheet.
    savePresetPanel_->deleteLater();
    savePresetPanel_ = nullptr;
}
