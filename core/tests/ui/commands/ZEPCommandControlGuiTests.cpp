/*
 * Drives the control that records a keyboard shortcut for a command, from the click that starts
 * recording to the file of changed shortcuts. The fixture loads a small command tree into the
 * shared application, puts the control on the one command without a shortcut and counts beeps
 * instead of sounding them. A test clicks, sends a key to the window and then reads the command,
 * the control's text and its focus. Losing the focus marks the end of a recording, whether the key
 * was taken, refused or cleared the shortcut.
 */
#include "foundation/archives/ZEPPropertyList.h"
#include "foundation/text/ZEPLocalizedString.h"
#include "support/CommandDictionaries.h"
#include "support/EventLoopWait.h"
#include "support/TestTool.h"
#include "ui/application/ZEPApplication.h"
#include "ui/commands/ZEPCommand.h"
#include "ui/commands/ZEPCommandControl.h"
#include "ui/commands/ZEPCommandHierarchy.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

class ZEPCommandControlTests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        application = ZEPApplication::sharedApplication();
        ASSERT_NE(application, nullptr);
        // Only "record" starts without a key. "quit" and "kill" hold q and j with command, which
        // gives the refusal test a shortcut that is already taken.
        const QVariantList tree{QVariantMap{
            {QStringLiteral("title"), QStringLiteral("File")},
            {QStringLiteral("isMenu"), true},
            {QStringLiteral("items"),
             QVariantList{commandDictionary(QStringLiteral("record"), QString(), QString()),
                          commandDictionary(QStringLiteral("quit"), QStringLiteral("q"), QStringLiteral("command")),
                          commandDictionary(QStringLiteral("kill"), QStringLiteral("j"), QStringLiteral("command"))}}}};
        const QString path = folder.filePath(QStringLiteral("commands.plist"));
        ASSERT_TRUE(ZEPPropertyList::writeFile(tree, path, ZEPPropertyList::Format::XML));
        application->loadDefaultCommands(path);
        for (ZEPCommand *candidate : application->commands()) {
            if (candidate->identifier() == QLatin1String("record"))
                recorded = candidate;
        }
        ASSERT_NE(recorded, nullptr);
        // A file left by an earlier test would satisfy the later checks that recording writes one,
        // so each test starts without it.
        QFile::remove(modifiedFile());

        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(&field);
        layout->addWidget(&control);
        control.setFixedSize(120, 27);
        control.setCommand(recorded);
        window.show();
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        ZEPCommandControl::setBeep([this] { ++beeps; });
    }

    void TearDown() override
    {
        // setBeep is static and outlasts the fixture, while the counting closure holds the
        // fixture's address, so it must be replaced before the fixture is destroyed.
        ZEPCommandControl::setBeep([] { QApplication::beep(); });
        application->loadDefaultCommands(QStringLiteral(":/app/no-such-commands.plist"));
    }

    static QString modifiedFile()
    {
        return ZEPCommandHierarchy::commandsDirectory().toLocalFile() + QLatin1Char('/')
               + ZEPCommandHierarchy::modifiedCommandsFileName();
    }

    // Clicks the control, then presses a key the way the window system
    // delivers it: to the window, through the application's routing.
    void clickAndPress(Qt::Key key, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::mouseClick(&control, Qt::LeftButton, {}, QPoint(10, 10));
        // A failed ASSERT leaves just this helper; the calling test goes on with its own checks.
        ASSERT_TRUE(control.isFocused());
        QKeyEvent down(QEvent::KeyPress, key, modifiers);
        QCoreApplication::sendEvent(window.windowHandle(), &down);
    }

    ZEPApplication *application = nullptr;
    QTemporaryDir folder;
    ZEPCommand *recorded = nullptr;
    // Adding the field and the control to the layout makes them children of this window, though
    // they are members. They are declared after it and so destroyed before it, which takes them
    // off its child list; in the other order the window would try to delete them.
    QWidget window;
    QLineEdit field;
    ZEPCommandControl control;
    int beeps = 0;
};

TEST_F(ZEPCommandControlTests, RecordsAFreeShortcutSavesItAndGivesUpTheFocus)
{
    EXPECT_EQ(control.text(), ZEPLocalizedString(QStringLiteral("ZEPCommandControl_key")));
    EXPECT_FALSE(control.showsShortcut());

    // Qt's control modifier is the command bit here, so Ctrl+K is stored as 'k' with
    // CommandKeyMask.
    clickAndPress(Qt::Key_K, Qt::ControlModifier);

    EXPECT_EQ(recorded->keyEquivalentCode(), 'k');
    EXPECT_EQ(recorded->keyEquivalentModifiers(), ZEPCommand::CommandKeyMask);
    EXPECT_EQ(beeps, 0);
    EXPECT_FALSE(control.isFocused());
    EXPECT_TRUE(control.showsShortcut());
    EXPECT_EQ(control.text(), recorded->displayString());
    const QVariant stored = ZEPPropertyList::readFile(modifiedFile());
    EXPECT_TRUE(stored.isValid()) << modifiedFile().toStdString();
}

TEST_F(ZEPCommandControlTests, RefusesTakenAndReservedShortcutsWithABeep)
{
    struct Case
    {
        const char *what;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    recorded->setKeyEquivalentCode('k');
    recorded->setKeyEquivalentModifiers(ZEPCommand::CommandKeyMask);
    // Each row is refused for a different reason, and the command must still hold 'k' afterwards.
    // Ctrl+Q belongs to "quit" in the fixture's tree, while no command there has Ctrl+Space, which
    // is refused as reserved.
    const Case cases[] = {
        {"its own shortcut", Qt::Key_K, Qt::ControlModifier},
        {"another command's", Qt::Key_Q, Qt::ControlModifier},
        {"the desktop's", Qt::Key_Space, Qt::ControlModifier},
    };
    int expectedBeeps = 0;
    for (const Case &c : cases) {
        clickAndPress(c.key, c.modifiers);
        EXPECT_EQ(beeps, ++expectedBeeps) << c.what;
        EXPECT_EQ(recorded->keyEquivalentCode(), 'k') << c.what;
        EXPECT_FALSE(control.isFocused()) << c.what;
    }
    // The file is written after a beep too.
    EXPECT_TRUE(QFile::exists(modifiedFile()));
}

TEST_F(ZEPCommandControlTests, BackspaceClearsTheShortcut)
{
    recorded->setKeyEquivalentCode('k');
    recorded->setKeyEquivalentModifiers(ZEPCommand::CommandKeyMask);
    // The shortcut was given to the command after SetUp attached it, so detaching and attaching
    // again makes the control start from the new state.
    control.setCommand(nullptr);
    control.setCommand(recorded);
    ASSERT_TRUE(control.showsShortcut());

    // Ctrl is held here, yet the result is code 0 with modifiers 0: Backspace clears the whole
    // shortcut and is not recorded as Ctrl+Backspace.
    clickAndPress(Qt::Key_Backspace, Qt::ControlModifier);

    EXPECT_EQ(recorded->keyEquivalentCode(), 0);
    EXPECT_EQ(recorded->keyEquivalentModifiers(), 0U);
    EXPECT_FALSE(control.showsShortcut());
    EXPECT_EQ(control.text(), ZEPLocalizedString(QStringLiteral("ZEPCommandControl_key")));
}

TEST_F(ZEPCommandControlTests, TabbingNeverFocusesTheControl)
{
    field.setFocus();
    for (int press = 0; press < 3; ++press) {
        // The receiver is looked up again for every press, because the previous Tab may have moved
        // the focus.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_FALSE(control.hasFocus());
    }
}

TEST_F(ZEPCommandControlTests, AModifierAloneKeepsTheControlRecording)
{
    QTest::mouseClick(&control, Qt::LeftButton, {}, QPoint(10, 10));
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
    QCoreApplication::sendEvent(window.windowHandle(), &down);
    EXPECT_TRUE(control.isFocused());
    // Code 0 means that nothing has been recorded, so the control still waits for the key that
    // goes with Ctrl.
    EXPECT_EQ(recorded->keyEquivalentCode(), 0);
}

// Real key presses of the X server (sent with xdotool), as the user types
// them, become the shortcuts the desktop's keys stand for.
TEST_F(ZEPCommandControlTests, RealX11KeysBecomeTheirShortcuts)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server";
    struct Case
    {
        const char *keys;
        quint16 code;
        quint64 modifiers;
    };
    // Letters keep their lower-case code and carry Shift as a bit, so ctrl+shift+n is 'n' with two
    // bits. For shift+1 the code is the typed character '!', and the Shift bit stays as well. F5
    // is four above F1: 0xF704 + 4 = 0xF708.
    const Case cases[] = {
        {"ctrl+shift+n", 'n', ZEPCommand::CommandKeyMask | ZEPCommand::ShiftKeyMask},
        {"F1", 0xF704, 0},
        {"F5", 0xF708, 0},
        {"super+s", 's', ZEPCommand::ControlKeyMask},
        {"alt+Delete", 0xF728, ZEPCommand::OptionKeyMask},
        {"shift+1", '!', ZEPCommand::ShiftKeyMask},
        {"KP_Enter", 3, 0}, // the keypad bit takes no part in shortcuts
        {"ctrl+BackSpace", 0, 0},
    };
    // xdotool addresses the window by its X id, so the window must be on the screen before the
    // first key is sent.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, waitGuardMilliseconds));
    for (const Case &c : cases) {
        QTest::mouseClick(&control, Qt::LeftButton, {}, QPoint(10, 10));
        ASSERT_TRUE(control.isFocused()) << c.keys;
        TestTool::run(QStringLiteral("/usr/bin/xdotool"),
                      {QStringLiteral("key"), QStringLiteral("--window"), QString::number(window.winId()),
                       QString::fromLatin1(c.keys)});
        // The key comes back through the X server at some later time, so the event loop has to run
        // until the control gives up the focus; reading the command at once could show the
        // previous row's shortcut.
        EXPECT_TRUE(spinMainLoopUntil([this] { return !control.isFocused(); })) << c.keys;
        EXPECT_EQ(recorded->keyEquivalentCode(), c.code) << c.keys;
        EXPECT_EQ(recorded->keyEquivalentModifiers(), c.modifiers) << c.keys;
    }
    // Every row is a free shortcut or a clearing one, and neither kind beeps.
    EXPECT_EQ(beeps, 0);
}

} // namespace
