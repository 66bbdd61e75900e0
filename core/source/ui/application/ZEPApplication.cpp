/*
 * Runs the program's Qt application around a hierarchy of commands, from which it builds the main
 * menu and answers key presses. A press enters at notify(), and sendKeyDownEvent() offers it in
 * turn to raw-key receivers, to Qt's own handling, to the key delegates and to the commands. Menu
 * items and key equivalents reach their action through the responder chain, and respondsToAction()
 * and performAction() supply the standard ones such as quit, close and the edit actions.
 * finishLaunching() has to load the commands before it builds the menu from them.
 */
#include "ui/application/ZEPApplication.h"

#include "foundation/text/ZEPFormat.h"
#include "foundation/text/ZEPLocalizedString.h"
#include "ui/application/ZEPAlertExtension.h"
#include "ui/application/ZEPDarkStyle.h"
#include "ui/application/ZEPEventExtension.h"
#include "ui/commands/ZEPCommand.h"
#include "ui/commands/ZEPCommandGroup.h"
#include "ui/commands/ZEPResponder.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QFontInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QTableView>
#include <QTextEdit>
#include <QTreeView>

#include <cstdlib>
#include <ctime>

namespace {

constexpr quint64 commandOptionControl =
    ZEPCommand::CommandKeyMask | ZEPCommand::OptionKeyMask | ZEPCommand::ControlKeyMask;

// Text widgets with Qt's edit slots (cut, copy, paste, undo ...).
bool hasEditSlots(const QWidget *widget)
{
    // A null widget gives false, so callers can pass focusWidget() without testing it.
    return qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QTextEdit *>(widget)
           || qobject_cast<const QPlainTextEdit *>(widget);
}

bool isTextField(const QWidget *widget)
{
    // A read-only line or text edit still counts, as its text can be selected and copied; a
    // read-only spin box does not. Spin boxes and editable combo boxes take the focus for their
    // inner line edit, so the box itself is what gets tested here.
    if (hasEditSlots(widget))
        return true;
    if (const auto *spinBox = qobject_cast<const QAbstractSpinBox *>(widget))
        return !spinBox->isReadOnly();
    if (const auto *comboBox = qobject_cast<const QComboBox *>(widget))
        return comboBox->isEditable();
    return false;
}

bool isSaveDialog(const QWidget &window)
{
    const auto *dialog = qobject_cast<const QFileDialog *>(&window);
    return dialog != nullptr && dialog->acceptMode() == QFileDialog::AcceptSave;
}

// A dialog that is not a tool window: it keeps its keys to itself.
bool isNonFloatingPanel(const QWidget &window)
{
    // A QFileDialog is a QDialog too, so isSaveDialog() makes a difference just for a save dialog
    // shown as a tool window.
    return qobject_cast<const QDialog *>(&window) != nullptr && window.windowType() != Qt::Tool;
}

// Arrow keys a view moves its selection with, without Ctrl, Alt or Meta.
bool isViewArrow(const QWidget *focus, quint16 code, quint64 flags)
{
    if (focus == nullptr || (flags & commandOptionControl) != 0)
        return false;
    // A tree takes four codes, tables and lists the first two; the other two go on through the
    // routing when a table or list has the focus.
    if (qobject_cast<const QTreeView *>(focus))
        return code >= 0xF700 && code <= 0xF703;
    if (qobject_cast<const QTableView *>(focus) || qobject_cast<const QListView *>(focus))
        return code == 0xF700 || code == 0xF701;
    return false;
}

// Whether the focus widget wants the press for itself (a text field's
// copy, paste, typing ...), asked the way Qt asks before shortcuts.
bool focusTakesPress(QWidget *focus, const QKeyEvent &event)
{
    if (focus == nullptr)
        return false;
    QKeyEvent override(QEvent::ShortcutOverride, event.key(), event.modifiers(), event.text(), event.isAutoRepeat(),
                       ushort(event.count()));
    // A new event starts out accepted. Without this, a widget that leaves the event alone would
    // seem to want the press.
    override.ignore();
    QCoreApplication::sendEvent(focus, &override);
    return override.isAccepted();
}

template <typename Receiver>
Receiver *rawKeyReceiver(QObject *object)
{
    // A dynamic_cast can cross from QObject to an interface the object inherits beside it.
    return object != nullptr ? dynamic_cast<Receiver *>(object) : nullptr;
}

// Sets what the environment leaves to the program before Qt reads it or
// starts a thread (setenv is safe only while no other thread reads the
// environment); a value the user set stays. Returns `argc` so it can run
// ahead of the base class.
int &withProgramEnvironment(int &argc)
{
    ::setenv("LP_NUM_THREADS", ZEPApplication::softwareRasteriserThreads, 0);
    // Handed on by reference, because QApplication keeps referring to argc and may lower it when
    // it takes out its own options.
    return argc;
}

} // namespace

ZEPApplication::ZEPApplication(int &argc, char **argv) : QApplication(withProgramEnvironment(argc), argv)
{
    // Errors alerted from now on are shown in modal alerts (the framework's
    // error type knows no widgets).
    ZEPError::setPresenter(&ZEPAlertExtension::presentError);
}

ZEPApplication::~ZEPApplication() = default;

ZEPApplication *ZEPApplication::sharedApplication()
{
    return qobject_cast<ZEPApplication *>(QCoreApplication::instance());
}

// The menu is built from the default commands before the callback runs, so the callback can
// already show it in a window. The equivalents are loaded last, so that groups the callback adds
// with addCommandGroup() are in the hierarchy by then.
void ZEPApplication::finishLaunching(const std::function<void()> &willFinishLaunching)
{
    srandom(unsigned(std::time(nullptr)));
    loadDefaultCommands();
    buildMainMenu();
    if (willFinishLaunching)
        willFinishLaunching();
    loadCommandEquivalents();
}

void ZEPApplication::useMenuBarsInTheirWindows()
{
    // A menu bar reads this attribute when it is made, so it has to be set before the first one.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
}

void ZEPApplication::useDarkAppearance()
{
    setStyle(new ZEPDarkStyle); // the application takes the style over
    setPalette(darkPalette());
    // Qt shares one font engine among fonts of one pixel size, and the
    // engine keeps the point size of the font that made it; Fusion draws
    // menu titles at that point size. Layers draw text at 72 dots per inch,
    // where 12 points are 12 pixels like the interface's 9 points at 96: a
    // layer that drew first made menu titles a third larger, and cut. Make
    // the interface font's engine before any layer draws.
    QFontInfo(font()).pointSizeF();
}

QPalette ZEPApplication::darkPalette()
{
    // Greys around the meters' title bar (#292a2a).
    const QColor text(0xe6, 0xe6, 0xe6);
    const QColor dimmedText(0x80, 0x80, 0x80);
    const QColor window(0x2b, 0x2c, 0x2c);
    const QColor base(0x1d, 0x1e, 0x1e);
    const QColor button(0x38, 0x39, 0x39);
    // The arguments are window text, button, light, dark, mid, text, bright text, base and window,
    // so the base grey also serves as the dark edge. Light and mid come from the button: its
    // brightest channel, 57, becomes about 80 with lighter(140) and about 47 with darker(120).
    QPalette palette(text, button, button.lighter(140), base, button.darker(120), text, Qt::white, base, window);
    palette.setColor(QPalette::AlternateBase, window);
    palette.setColor(QPalette::Shadow, Qt::black);
    palette.setColor(QPalette::Highlight, QColor(0x3d, 0x6e, 0xa8));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::ToolTipBase, base);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, dimmedText);
    palette.setColor(QPalette::Link, QColor(0x7a, 0xb0, 0xf0));
    palette.setColor(QPalette::LinkVisited, QColor(0xb0, 0x90, 0xe0));
    // The constructor gave the disabled group the same colours as the others, so disabled text has
    // to be dimmed separately.
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, dimmedText);
    // A disabled field takes the window's grey and no longer stands out as a place to type.
    palette.setColor(QPalette::Disabled, QPalette::Base, window);
    return palette;
}

QString ZEPApplication::frameworkVersion()
{
    return QStringLiteral(ZEPCORE_VERSION);
}

QString ZEPApplication::aboutText() const
{
    QStringList lines{ZEPStringWithFormat(ZEPLocalizedString(QStringLiteral("ZEPApplication_about_version")),
                                          applicationName(), applicationVersion())
                          .trimmed()};
    // Without a license its line is left out, and the text has two lines instead of three.
    if (!license_.isEmpty())
        lines.append(ZEPStringWithFormat(ZEPLocalizedString(QStringLiteral("ZEPApplication_about_license")), license_));
    lines.append(
        ZEPStringWithFormat(ZEPLocalizedString(QStringLiteral("ZEPApplication_about_framework")), frameworkVersion()));
    return lines.join(QLatin1Char('\n'));
}

QList<ZEPCommandGroup *> ZEPApplication::commandHierarchy() const
{
    return hierarchy_.commandHierarchy();
}

QList<ZEPCommandGroup *> ZEPApplication::commandGroups() const
{
    return hierarchy_.commandGroups();
}

QList<ZEPCommand *> ZEPApplication::commands() const
{
    return hierarchy_.commands();
}

QVariantList ZEPApplication::modifiedCommands() const
{
    return hierarchy_.modifiedCommands();
}

void ZEPApplication::loadDefaultCommands(const QString &path)
{
    hierarchy_.loadDefaultCommands(path);
}

void ZEPApplication::loadCommandEquivalents()
{
    hierarchy_.loadCommandEquivalents(ZEPCommandHierarchy::commandsDirectory());
}

void ZEPApplication::saveModifiedCommands()
{
    hierarchy_.saveModifiedCommands(ZEPCommandHierarchy::commandsDirectory());
}

void ZEPApplication::addCommandGroup(std::unique_ptr<ZEPCommandGroup> group)
{
    hierarchy_.addCommandGroup(std::move(group));
}

void ZEPApplication::buildMainMenu()
{
    const QList<ZEPCommandGroup *> groups = hierarchy_.commandHierarchy();
    // With no groups, a menu built earlier stays in place.
    if (groups.isEmpty())
        return;
    auto menu = std::make_unique<QMenu>();
    for (ZEPCommandGroup *group : groups) {
        // Just the top level is tested with isMenu(); a group nested in a menu becomes a submenu
        // either way.
        if (group->isMenu())
            menu->addMenu(menuForCommandGroup(*group, menu.get()));
    }
    // Replacing the menu deletes the previous one with its submenus, so a menu bar that showed
    // those loses them until showMainMenuInMenuBar() is called again.
    mainMenu_ = std::move(menu);
}

// Works depth first: a nested group becomes a submenu owned by the menu around it, so deleting the
// outermost menu frees the whole tree. An item that is neither a separator nor a group must have a
// command.
QMenu *ZEPApplication::menuForCommandGroup(ZEPCommandGroup &group, QWidget *parent)
{
    auto *menu = new QMenu(group.title(), parent);
    for (qsizetype index = 0; index < group.countOfItems(); ++index) {
        const ZEPCommandItem &item = group.objectInItemsAtIndex(index);
        if (item.isSeparator())
            menu->addSeparator();
        else if (item.group() != nullptr)
            menu->addMenu(menuForCommandGroup(*item.group(), menu));
        else
            menu->addAction(item.command()->newMenuItem(menu));
    }
    // Items are validated each time the menu opens, because the answer depends on the focus and
    // the active window at that moment. Separators and submenus have no action name and keep their
    // state. The menu is the connection's context, so the connection ends with it.
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu] {
        for (QAction *action : menu->actions()) {
            const QString name = ZEPCommand::actionOfMenuItem(*action);
            if (!name.isEmpty())
                action->setEnabled(ZEPResponderChain::validateItem(name, action));
        }
    });
    return menu;
}

QMenu *ZEPApplication::mainMenu() const
{
    return mainMenu_.get();
}

void ZEPApplication::showMainMenuInMenuBar(QMenuBar &menuBar) const
{
    // The bar shares the main menu's actions and does not own them, so several windows can show
    // the same submenus.
    if (mainMenu_)
        menuBar.addActions(mainMenu_->actions());
}

void ZEPApplication::showMainMenuAsContextMenu(QWidget &window)
{
    window.setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(&window, &QWidget::customContextMenuRequested, &window, [this, &window](const QPoint &at) {
        // Tested at each request, not when the window is set up, so a menu built or replaced later
        // is the one shown.
        if (!mainMenu_)
            return;
        // Set before the menu opens, so that close and minimise act on the window that was clicked
        // even if another one is active.
        contextMenuWindow_ = &window;
        // The chosen item is triggered after the menu hid: forget the
        // window only once that has been handled.
        QObject::connect(
            mainMenu_.get(), &QMenu::aboutToHide, this,
            [this] {
                QMetaObject::invokeMethod(
                    this, [this] { contextMenuWindow_ = nullptr; }, Qt::QueuedConnection);
            },
            Qt::SingleShotConnection);
        // popup() returns at once, while the menu is still open, which is why the window is
        // forgotten from aboutToHide and not here.
        mainMenu_->popup(window.mapToGlobal(at));
    });
}

QWidget *ZEPApplication::targetWindow() const
{
    // While a context menu is being used its window comes before the active one.
    if (contextMenuWindow_)
        return contextMenuWindow_.data();
    return activeWindow();
}

QMenu *ZEPApplication::windowsMenu() const
{
    return windowsMenu_.data();
}

void ZEPApplication::setWindowsMenu(QMenu *menu, WindowsMenuOrder order)
{
    // Opening the old menu would otherwise still add windows to the new one, and setting the same
    // menu twice would build its list twice per opening.
    if (windowsMenu_)
        windowsMenu_->disconnect(this);
    windowsMenu_ = menu;
    windowsMenuOrder_ = std::move(order);
    windowItems_.clear();
    if (menu)
        connect(menu, &QMenu::aboutToShow, this, &ZEPApplication::listWindowsInWindowsMenu);
}

namespace {
constexpr char excludedFromWindowsMenu[] = "ZEPExcludedFromWindowsMenu";
}

void ZEPApplication::setExcludedFromWindowsMenu(QWidget &window, bool excluded)
{
    // Kept as a dynamic property of the window, so it goes away with it. A window without the
    // property reads as false and is listed.
    window.setProperty(excludedFromWindowsMenu, excluded);
}

void ZEPApplication::listWindowsInWindowsMenu()
{
    // The list is rebuilt at each opening, so last time's items go first. An action that was
    // deleted meanwhile has become null here, and deleting null does nothing.
    for (const QPointer<QAction> &item : std::as_const(windowItems_))
        delete item.data();
    windowItems_.clear();
    const auto listed = [](const QWidget *window) {
        // A minimised window still counts as visible to Qt, so it stays listed and can be brought
        // back from the menu.
        return window->isWindow() && window->isVisible() && !window->windowTitle().isEmpty()
               && !window->property(excludedFromWindowsMenu).toBool() && !qobject_cast<const QMenu *>(window);
    };
    // Windows from the order function come first, then the remaining top-level ones, each once. If
    // the order gives B, A, B and the application has A, B and C, the menu lists B, A, C.
    QList<QWidget *> windows;
    if (windowsMenuOrder_)
        for (QWidget *window : windowsMenuOrder_())
            if (window && listed(window) && !windows.contains(window))
                windows.append(window);
    for (QWidget *window : topLevelWidgets())
        if (listed(window) && !windows.contains(window))
            windows.append(window);
    if (windows.isEmpty())
        return;
    // The separator is recorded with the items, or one more would stay behind at each opening.
    windowItems_.append(windowsMenu_->addSeparator());
    for (QWidget *window : windows) {
        QAction *item = windowsMenu_->addAction(window->windowTitle());
        item->setCheckable(true);
        item->setChecked(window == activeWindow());
        // The item lasts until the next opening, and its window may be deleted before it is
        // chosen.
        QPointer<QWidget> target = window;
        connect(item, &QAction::triggered, this, [target] {
            if (!target)
                return;
            // Restores a minimised window first; raising alone would leave it minimised.
            target->showNormal();
            target->raise();
            target->activateWindow();
        });
        windowItems_.append(item);
    }
}

QObject *ZEPApplication::delegate() const
{
    return delegate_.data();
}

void ZEPApplication::setDelegate(QObject *delegate)
{
    delegate_ = delegate;
}

// The set holds plain pointers, so a delegate must be removed before it is destroyed. Adding one
// twice has no further effect, and the order in which delegates are asked is not defined.
void ZEPApplication::addKeyDownDelegate(ZEPApplicationKeyDownEvent *delegate)
{
    if (delegate != nullptr)
        keyDownEventDelegates_.insert(delegate);
}

void ZEPApplication::removeKeyDownDelegate(ZEPApplicationKeyDownEvent *delegate)
{
    keyDownEventDelegates_.remove(delegate);
}

QString ZEPApplication::commandsResourcePath()
{
    return QStringLiteral(":/app/commands.plist");
}

// Returning true ends the delivery, so a press that was used up does not reach the focus widget.
// isWindowType() holds for a QWindow and not for a top-level QWidget, which keeps the same press
// from being routed again on its way through the widgets.
bool ZEPApplication::notify(QObject *receiver, QEvent *event)
{
    // A press reaches the window first and then each widget on the way to
    // the focus: route it once, at the window.
    if (event->type() == QEvent::KeyPress && receiver->isWindowType()
        && sendKeyDownEvent(*static_cast<QKeyEvent *>(event)))
        return true;
    return QApplication::notify(receiver, event);
}

bool ZEPApplication::event(QEvent *event)
{
    if (event->type() != QEvent::Quit)
        return QApplication::event(event);
    // Qt closes the windows inside the call below, so their close handlers can ask
    // isClosingWindowsToQuit(). The rollback also clears the flag when a window refuses to close
    // and the application runs on.
    const QScopedValueRollback<bool> closing(closingWindowsToQuit_, true);
    return QApplication::event(event);
}

bool ZEPApplication::isClosingWindowsToQuit()
{
    const ZEPApplication *application = sharedApplication();
    return application && application->closingWindowsToQuit_;
}

bool ZEPApplication::isForPlatform(const QWidget &window, const QWidget *focus)
{
    return isSaveDialog(window) || isNonFloatingPanel(window) || isTextField(focus);
}

// Returns true when the press was used up and false to let Qt deliver it as usual. The order of
// the tests decides who wins, so moving one changes which keys reach dialogs, views and commands.
bool ZEPApplication::sendKeyDownEvent(QKeyEvent &event)
{
    const quint16 code = ZEPEventExtension::keyCode(event.key(), event.modifiers());
    // An open popup (a menu being navigated) keeps its keys.
    if (code == 0 || QApplication::activePopupWidget() != nullptr)
        return false;
    // Masked because the commands' modifiers are compared for equality, where a stray bit would
    // spoil the match.
    const quint64 flags = ZEPEventExtension::modifierFlags(event.modifiers()) & ZEPCommand::ModifierMask;

    if (QWidget *window = QApplication::activeWindow()) {
        QWidget *focus = QApplication::focusWidget();
        // Raw-key receivers come before the dialog test: a set-shortcut
        // sheet is a dialog and must still see every key.
        auto *sheet = rawKeyReceiver<ZEPApplicationRawKeyReceiver>(ZEPResponderChain::windowController(*window));
        auto *recorder = rawKeyReceiver<ZEPApplicationRawKeyReceiver>(focus);
        // The window controller's receiver wins over one that has the focus, and the press counts
        // as used whatever the receiver does with it.
        if (ZEPApplicationRawKeyReceiver *receiver = sheet != nullptr ? sheet : recorder) {
            receiver->receiveKeyDownEvent(&event);
            return true;
        }
        // Comes before the dialog test, so a list inside a dialog keeps its arrows even when a
        // menu command uses the same key.
        if (isViewArrow(focus, code, flags))
            return false;
        if (isForPlatform(*window, focus)) {
            // Qt's handling includes the menus' shortcuts, which carry no
            // Qt shortcut: apply them unless the focus wants the press.
            if (focusTakesPress(focus, event))
                return false;
            return performMenuKeyEquivalent(code, flags);
        }
        // Loops over a copy, because a handler may add or remove delegates and so change the set.
        // Such a change counts from the next press.
        const QSet<ZEPApplicationKeyDownEvent *> delegates = keyDownEventDelegates_;
        for (ZEPApplicationKeyDownEvent *delegate : delegates) {
            if (delegate->handleKeyDownEvent(&event))
                return true;
        }
    }
    // Also reached when no window is active. The press counts as used once a command matches,
    // whether or not its action did anything.
    if (ZEPCommand *command = hierarchy_.commandForKeyCode(code, flags)) {
        command->perform();
        return true;
    }
    return false;
}

bool ZEPApplication::performMenuKeyEquivalent(quint16 code, quint64 flags)
{
    // The first command with a menu item and exactly this key and these modifiers decides: if its
    // action does not validate, no later command is tried and Qt gets the press. Commands without
    // a menu item are passed over, so their keys do nothing in dialogs and text fields.
    for (ZEPCommand *command : hierarchy_.commands()) {
        QAction *item = command->menuItem();
        if (item == nullptr || command->keyEquivalentCode() != code || command->keyEquivalentModifiers() != flags)
            continue;
        const QString action = command->action();
        // Validated here as well, since the item's enabled state dates from the last time its menu
        // opened.
        if (!ZEPResponderChain::validateItem(action, item))
            return false;
        return ZEPResponderChain::sendAction(action, item);
    }
    return false;
}

// ---- standard actions ----

namespace {

// Edit actions and the text-field slots that carry them out.
const QHash<QString, const char *> &editSlots()
{
    // The values are bare method names without parentheses, the form QMetaObject::invokeMethod()
    // looks up.
    static const QHash<QString, const char *> table{
        {QStringLiteral("cut:"), "cut"},     {QStringLiteral("copy:"), "copy"},
        {QStringLiteral("paste:"), "paste"}, {QStringLiteral("selectAll:"), "selectAll"},
        {QStringLiteral("undo:"), "undo"},   {QStringLiteral("redo:"), "redo"},
    };
    return table;
}

// With nothing selected, a line edit deletes the character after the cursor, while the two text
// edits stay unchanged. textCursor() returns a copy, but removing text through it still edits the
// document.
void deleteSelection(QWidget *widget)
{
    if (auto *line = qobject_cast<QLineEdit *>(widget))
        line->del();
    else if (auto *text = qobject_cast<QTextEdit *>(widget))
        text->textCursor().removeSelectedText();
    else if (auto *plain = qobject_cast<QPlainTextEdit *>(widget))
        plain->textCursor().removeSelectedText();
}

} // namespace

// Has to agree with performAction(): an action accepted here needs a branch there that carries it
// out.
bool ZEPApplication::respondsToAction(const QString &action) const
{
    static const QSet<QString> always{QStringLiteral("terminate:"), QStringLiteral("orderFrontStandardAboutPanel:")};
    if (always.contains(action))
        return true;
    if (action == QStringLiteral("performClose:") || action == QStringLiteral("performMiniaturize:"))
        return targetWindow() != nullptr;
    if (action == QStringLiteral("delete:") || editSlots().contains(action))
        return hasEditSlots(focusWidget());
    return false;
}

void ZEPApplication::performAction(const QString &action, QObject *)
{
    if (action == QStringLiteral("terminate:")) {
        // Arrives at event() as QEvent::Quit, so the windows are asked to close first and one that
        // refuses keeps the application running.
        quit();
    } else if (action == QStringLiteral("orderFrontStandardAboutPanel:")) {
        QMessageBox::about(activeWindow(), applicationName(), aboutText());
    } else if (action == QStringLiteral("performClose:")) {
        if (QWidget *window = targetWindow())
            window->close();
    } else if (action == QStringLiteral("performMiniaturize:")) {
        if (QWidget *window = targetWindow())
            window->showMinimized();
    } else if (action == QStringLiteral("delete:")) {
        // Does nothing when the focus is not in a text widget or there is no focus at all.
        deleteSelection(focusWidget());
    } else if (const char *slot = editSlots().value(action); slot && hasEditSlots(focusWidget())) {
        // The slot is called by name because the three text widget classes share no base that
        // declares it. An action missing from the table gives a null slot and is ignored.
        QMetaObject::invokeMethod(focusWidget(), slot);
    }
}
