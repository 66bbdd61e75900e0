/*
 * Drives the shared application object with key presses, menu triggers and action names, and
 * checks which responder performs the action. The fixture writes a command tree to a property
 * list, loads it, builds the main menu, then shows and activates a window, since focus needs an
 * active one. A press goes to the native window and may be taken by a key delegate or raw key
 * receiver before commands or the focused view see it; the recording window lists what was
 * performed. The application outlives each test, so tests that register local objects with it
 * unregister them before those go.
 */
#include "foundation/archives/ZEPPropertyList.h"
#include "support/CommandDictionaries.h"
#include "ui/application/ZEPApplication.h"
#include "ui/commands/ZEPCommand.h"
#include "ui/commands/ZEPCommandGroup.h"
#include "ui/commands/ZEPResponder.h"

#include <QAction>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QSet>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTreeView>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

// A window that answers every action it is told about and records them.
class RecordingWindow : public QWidget, public ZEPResponder
{
public:
    bool respondsToAction(const QString &action) const override { return answered.contains(action); }
    void performAction(const QString &action, QObject *) override { performed << action; }
    // A refused action still has this window as its target but is not performed; one missing from
    // `answered` has no target here at all.
    bool validateAction(const QString &action, QAction *) override { return !refused.contains(action); }

    QStringList answered;
    QStringList refused;
    QStringList performed;
};

// Takes J and lets other keys pass, while `seen` records each key offered, taken or not.
class ConsumingDelegate : public ZEPApplicationKeyDownEvent
{
public:
    bool handleKeyDownEvent(QKeyEvent *event) override
    {
        seen << event->key();
        return event->key() == Qt::Key_J;
    }
    QList<int> seen;
};

// The call returns nothing, so unlike a delegate this receiver cannot hand a key back for others
// to use.
class RawKeyController : public QObject, public ZEPApplicationRawKeyReceiver
{
public:
    void receiveKeyDownEvent(QKeyEvent *event) override { seen << event->key(); }
    QList<int> seen;
};

QVariantMap group(const QString &title, bool isMenu, const QVariantList &items)
{
    return {{QStringLiteral("title"), title}, {QStringLiteral("isMenu"), isMenu}, {QStringLiteral("items"), items}};
}

class ZEPApplicationTests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        application = ZEPApplication::sharedApplication();
        ASSERT_NE(application, nullptr);
        // Order counts in this tree: save is first, so it is commands().front(), and it stands
        // before saveToo, which has the same shortcut. The up arrow is bound both plain and with
        // command, to tell keys that a view keeps from those it leaves.
        const QVariantList tree{
            group(QStringLiteral("File"), true,
                  {commandDictionary(QStringLiteral("save"), QStringLiteral("s"), QStringLiteral("command")),
                   QVariantMap{{QStringLiteral("isSeparatorItem"), true}},
                   commandDictionary(QStringLiteral("up"), qint64(0xF700), QString()),
                   commandDictionary(QStringLiteral("left"), qint64(0xF702), QString()),
                   commandDictionary(QStringLiteral("commandUp"), qint64(0xF700), QStringLiteral("command")),
                   commandDictionary(QStringLiteral("selectEverything"), QStringLiteral("a"),
                                     QStringLiteral("command"))}),
            group(QStringLiteral("Keys"), false,
                  {commandDictionary(QStringLiteral("kill"), QStringLiteral("k"), QStringLiteral("command")),
                   commandDictionary(QStringLiteral("shiftA"), QStringLiteral("A"), QStringLiteral("shift")),
                   commandDictionary(QStringLiteral("saveToo"), QStringLiteral("s"), QStringLiteral("command")),
                   commandDictionary(QStringLiteral("jump"), QStringLiteral("j"), QString())}),
        };
        ASSERT_TRUE(ZEPPropertyList::writeFile(tree, resourcePath(), ZEPPropertyList::Format::XML));
        application->loadDefaultCommands(resourcePath());
        application->buildMainMenu();

        for (const QVariant &g : tree) {
            // The answers are taken from the tree itself, so an empty result from press() does not
            // come from a missing target unless a test removes one. The separator has no action
            // and adds an empty string.
            for (const QVariant &item : g.toMap().value(QStringLiteral("items")).toList())
                window.answered << item.toMap().value(QStringLiteral("action")).toString();
        }
        auto *layout = new QVBoxLayout(&window);
        for (QWidget *child : std::initializer_list<QWidget *>{&plain, &field, &tree_, &table})
            layout->addWidget(child);
        plain.setFocusPolicy(Qt::StrongFocus);
        model.setRowCount(3);
        model.setColumnCount(2);
        tree_.setModel(&model);
        table.setModel(&model);
        window.show();
        window.activateWindow();
        // Focus takes effect only in the active window, so the window is made active directly,
        // without waiting for the window system, and checked before a test relies on it.
        QApplication::setActiveWindow(&window);
        ASSERT_EQ(QApplication::activeWindow(), &window);
    }

    // The commands sit in the shared application object, which outlives the fixture and its
    // temporary folder, so each test ends with a load from a path outside that folder.
    void TearDown() override { application->loadDefaultCommands(QStringLiteral(":/app/no-such-commands.plist")); }

    QString resourcePath() const { return folder.filePath(QStringLiteral("commands.plist")); }

    // Presses a key the way the window system delivers it: to the window,
    // which hands it on to the focus widget.
    QStringList press(QWidget &focus, Qt::Key key, Qt::KeyboardModifiers modifiers = {})
    {
        focus.setFocus();
        window.performed.clear();
        // A Qt key below 0x10000 is a character code, so Key_A (0x41) gives the text "a", in lower
        // case even with Shift, which then shows only in the modifiers. Key_Up lies above that
        // range and gets no text, and neither does a key pressed with Ctrl.
        const QString text =
            key < 0x10000 && !(modifiers & Qt::ControlModifier) ? QString(QChar(key)).toLower() : QString();
        QKeyEvent down(QEvent::KeyPress, key, modifiers, text);
        // sendEvent delivers before it returns, so `performed` can be read right after the
        // release. windowHandle() exists because SetUp has shown the window.
        QCoreApplication::sendEvent(window.windowHandle(), &down);
        QKeyEvent up(QEvent::KeyRelease, key, modifiers, text);
        QCoreApplication::sendEvent(window.windowHandle(), &up);
        return window.performed;
    }

    ZEPApplication *application = nullptr;
    QTemporaryDir folder;
    // Members are destroyed in reverse order, so the child widgets declared below leave the window
    // before it goes. Declared the other way round, the window would delete its children although
    // they are members, not heap objects.
    RecordingWindow window;
    QWidget plain;
    QLineEdit field;
    QTreeView tree_;
    QTableView table;
    QStandardItemModel model;
};

} // namespace

TEST_F(ZEPApplicationTests, KeysReachCommandsOrViewsByFocus)
{
    const struct
    {
        QWidget *focus;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QStringList performed;
    } cases[] = {
        {&plain, Qt::Key_S, Qt::ControlModifier, {"save:"}}, // Ctrl is command; the first of two wins
        {&plain, Qt::Key_K, Qt::ControlModifier, {"kill:"}},
        {&plain, Qt::Key_K, Qt::AltModifier, {}}, // Alt is option, not command
        {&plain, Qt::Key_A, Qt::ShiftModifier, {"shiftA:"}}, // matched as lower-case a with shift
        {&plain, Qt::Key_Up, {}, {"up:"}},
        {&tree_, Qt::Key_Up, {}, {}}, // the view moves its selection
        {&tree_, Qt::Key_Left, {}, {}},
        {&tree_, Qt::Key_Up, Qt::ControlModifier, {"commandUp:"}},
        {&table, Qt::Key_Up, {}, {}},
        {&table, Qt::Key_Left, {}, {"left:"}}, // tables keep only up and down
        {&field, Qt::Key_K, Qt::ControlModifier, {}}, // text fields: no command matching
        {&field, Qt::Key_A, Qt::ControlModifier, {}}, // the field selects all itself
        {&field, Qt::Key_S, Qt::ControlModifier, {"save:"}}, // but the menus' shortcuts apply
        {&plain, Qt::Key_Control, Qt::ControlModifier, {}}, // a modifier alone is no key press
    };
    for (const auto &c : cases) {
        EXPECT_EQ(press(*c.focus, c.key, c.modifiers), c.performed)
            << c.focus->metaObject()->className() << " key " << std::hex << c.key;
    }
}

TEST_F(ZEPApplicationTests, DisabledCommandLetsTheNextOnePerform)
{
    // Disabling takes save out of the matching, so the search goes on to saveToo, which has the
    // same shortcut.
    application->commands().front()->setEnabled(false);
    EXPECT_EQ(press(plain, Qt::Key_S, Qt::ControlModifier), QStringList{"saveToo:"});
}

TEST_F(ZEPApplicationTests, MenuCommandsAskTheirTargetFirst)
{
    // Refusal differs from disabling: save is still the match for the shortcut, its target says
    // no, and saveToo does not get a turn.
    window.refused << QStringLiteral("save:");
    EXPECT_EQ(press(plain, Qt::Key_S, Qt::ControlModifier), QStringList());
    window.answered.removeAll(QStringLiteral("kill:"));
    EXPECT_EQ(press(plain, Qt::Key_K, Qt::ControlModifier), QStringList()); // no target at all
}

TEST_F(ZEPApplicationTests, DelegatesAndRawKeyReceiversComeFirst)
{
    ConsumingDelegate delegate;
    application->addKeyDownDelegate(&delegate);
    // jump is bound to J and the window answers it, so it is the delegate's true that keeps it
    // from running.
    EXPECT_EQ(press(plain, Qt::Key_J), QStringList());
    EXPECT_EQ(press(plain, Qt::Key_K, Qt::ControlModifier), QStringList{"kill:"});
    EXPECT_EQ(delegate.seen, (QList<int>{Qt::Key_J, Qt::Key_K}));
    // The delegate is a local registered by address, so it has to be removed before the test ends;
    // the next press shows that jump works again.
    application->removeKeyDownDelegate(&delegate);
    EXPECT_EQ(press(plain, Qt::Key_J), QStringList{"jump:"});

    RawKeyController sheet;
    ZEPResponderChain::setWindowController(window, &sheet);
    // The same key in the same field performs save: in the focus table, so the raw key receiver
    // comes before the menus' shortcuts too.
    EXPECT_EQ(press(field, Qt::Key_S, Qt::ControlModifier), QStringList());
    EXPECT_EQ(sheet.seen, QList<int>{Qt::Key_S});
    ZEPResponderChain::setWindowController(window, nullptr);
}

// The launch file is kept for clients as given; the application itself
// neither sets nor reads it.
TEST_F(ZEPApplicationTests, KeepsTheLaunchFileForItsClients)
{
    const QUrl before = application->launchFilePath();
    const QUrl file = QUrl::fromLocalFile(QStringLiteral("/tmp/first.2.set"));
    application->setLaunchFilePath(file);
    EXPECT_EQ(application->launchFilePath(), file);
    application->setLaunchFilePath(before);
    EXPECT_EQ(application->launchFilePath(), before);
}

TEST_F(ZEPApplicationTests, MenuShowsShortcutsWithoutQtShortcuts)
{
    QMenu *menu = application->mainMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 1); // the non-menu group gets no menu
    QMenu *file = menu->actions().front()->menu();
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->title(), QStringLiteral("File"));
    const QList<QAction *> items = file->actions();
    ASSERT_EQ(items.size(), 6);
    // QMenu draws the text after a tab in its shortcut column, so the keys are visible although
    // the action has no shortcut set. With a real QAction shortcut, Qt would act on the key
    // itself, beside the application's own matching.
    EXPECT_EQ(items[0]->text(), QStringLiteral("save\tCtrl+S"));
    EXPECT_TRUE(items[0]->shortcut().isEmpty());
    EXPECT_TRUE(items[1]->isSeparator());
    EXPECT_EQ(application->commands().front()->menuItem(), items[0]);

    // The item's text follows the command after the menu is built; no rebuild comes between.
    application->commands().front()->setKeyEquivalentModifiers(ZEPCommand::CommandKeyMask | ZEPCommand::ShiftKeyMask);
    EXPECT_EQ(items[0]->text(), QStringLiteral("save\tCtrl+Shift+S"));

    // Triggering an item sends its action along the responder chain.
    plain.setFocus();
    window.performed.clear();
    items[0]->trigger();
    EXPECT_EQ(window.performed, QStringList{"save:"});
}

namespace {

// A responder that answers one action and records who performed it.
template <typename Base>
class NamedResponder : public Base, public ZEPResponder
{
public:
    using Base::Base;
    bool respondsToAction(const QString &action) const override { return action == answered; }
    void performAction(const QString &action, QObject *) override { performed << action; }
    QString answered;
    QStringList performed;
};

} // namespace

TEST(ZEPResponderChainTests, WalksFocusParentsWindowControllerApplicationDelegate)
{
    ZEPApplication *application = ZEPApplication::sharedApplication();
    ASSERT_NE(application, nullptr);
    NamedResponder<QWidget> window;
    auto *box = new NamedResponder<QWidget>(&window);
    auto *focus = new NamedResponder<QWidget>(box);
    focus->setFocusPolicy(Qt::StrongFocus);
    (new QVBoxLayout(box))->addWidget(focus);
    (new QVBoxLayout(&window))->addWidget(box);
    NamedResponder<QObject> controller;
    NamedResponder<QObject> delegate;
    ZEPResponderChain::setWindowController(window, &controller);
    application->setDelegate(&delegate);
    window.show();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    focus->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), focus);

    EXPECT_EQ(ZEPResponderChain::chain(), (QList<QObject *>{focus, box, &window, &controller, application, &delegate}));

    // The nearest responder that answers is the target.
    window.answered = box->answered = delegate.answered = QStringLiteral("clearAll:");
    // box, window and delegate all answer this action; box comes first in the chain, and the
    // action stops there.
    EXPECT_TRUE(ZEPResponderChain::sendAction(QStringLiteral("clearAll:"), nullptr));
    EXPECT_EQ(box->performed, QStringList{"clearAll:"});
    EXPECT_TRUE(window.performed.isEmpty());
    controller.answered = QStringLiteral("openPlayer:");
    EXPECT_EQ(ZEPResponderChain::targetForAction(QStringLiteral("openPlayer:")), &controller);
    EXPECT_FALSE(ZEPResponderChain::sendAction(QStringLiteral("nobody:"), nullptr));
    // focus still has an empty `answered` and would accept an empty name, so null shows that the
    // chain turns such a name away itself.
    EXPECT_EQ(ZEPResponderChain::targetForAction(QString()), nullptr);
    application->setDelegate(nullptr);
}

// The menus' standard items reach the application: edit actions act on the
// focused text field, window actions on the active window.
TEST(ZEPResponderChainTests, ApplicationAnswersTheStandardActions)
{
    ZEPApplication *application = ZEPApplication::sharedApplication();
    ASSERT_NE(application, nullptr);
    QWidget window;
    auto *field = new QLineEdit(QStringLiteral("level"), &window);
    (new QVBoxLayout(&window))->addWidget(field);
    window.show();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    field->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), field);

    // The field and the window are plain Qt widgets without ZEPResponder, so the first answer in
    // the chain is the application's.
    for (const char *action : {"terminate:", "orderFrontStandardAboutPanel:", "performClose:", "copy:", "delete:"})
        EXPECT_EQ(ZEPResponderChain::targetForAction(QString::fromLatin1(action)), application) << action;
    EXPECT_TRUE(ZEPResponderChain::sendAction(QStringLiteral("selectAll:"), nullptr));
    // selectAll: has to come first: delete: then removes the whole text in one step, which a
    // single undo: brings back.
    EXPECT_TRUE(ZEPResponderChain::sendAction(QStringLiteral("delete:"), nullptr));
    EXPECT_EQ(field->text(), QString());
    EXPECT_TRUE(ZEPResponderChain::sendAction(QStringLiteral("undo:"), nullptr));
    EXPECT_EQ(field->text(), QStringLiteral("level"));

    field->clearFocus();
    EXPECT_EQ(ZEPResponderChain::targetForAction(QStringLiteral("paste:")), nullptr) << "no text field, no edit target";
    EXPECT_TRUE(ZEPResponderChain::sendAction(QStringLiteral("performClose:"), nullptr));
    EXPECT_FALSE(window.isVisible());
}

// The Windows menu lists the visible titled windows after its own items,
// afresh each time it opens, and its items bring their window back.
TEST(ZEPApplicationLaunch, WindowsMenuListsTheOpenWindows)
{
    ZEPApplication *application = ZEPApplication::sharedApplication();
    ASSERT_NE(application, nullptr);
    QMenu menu;
    menu.addAction(QStringLiteral("Full Screen"));
    application->setWindowsMenu(&menu);
    QWidget level, vu, panel, untitled;
    level.setWindowTitle(QStringLiteral("Level"));
    vu.setWindowTitle(QStringLiteral("VU"));
    panel.setWindowTitle(QStringLiteral("Preferences"));
    ZEPApplication::setExcludedFromWindowsMenu(panel, true);
    for (QWidget *window : {&level, &vu, &panel, &untitled})
        window->show();
    const auto titles = [&menu] {
        QStringList texts;
        for (QAction *item : menu.actions())
            texts << (item->isSeparator() ? QStringLiteral("-") : item->text());
        return texts;
    };

    // The window items are rebuilt on this signal, so emitting it by hand does the work of opening
    // the menu.
    Q_EMIT menu.aboutToShow();
    QStringList listed = titles();
    EXPECT_EQ(listed.mid(0, 2), (QStringList{"Full Screen", "-"}));
    // The test fixes no order among the windows, so their names are compared as a set; the panel
    // is excluded and the fourth window has no title.
    EXPECT_EQ(QSet<QString>(listed.begin() + 2, listed.end()), (QSet<QString>{"Level", "VU"}));

    vu.hide();
    Q_EMIT menu.aboutToShow();
    // The menu's own item and the separator appear once: entries from the last opening are
    // replaced, not added to.
    EXPECT_EQ(titles(), (QStringList{"Full Screen", "-", "Level"}));
    level.showMinimized();
    menu.actions().last()->trigger();
    EXPECT_FALSE(level.isMinimized());
    // `menu` is a local, so the application must let go of it before it is destroyed.
    application->setWindowsMenu(nullptr);
}
