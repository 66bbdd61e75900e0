/*
 * Tests commands, groups of commands and the hierarchy that loads them, matches key presses and
 * stores changed shortcuts. A shortcut is a 16-bit key code plus modifier bits, and code 0 means
 * none; the tables check how such pairs are shown, reserved, read from properties and derived from
 * Qt keys. Further tests follow the change announcements of commands and groups and the walk
 * through a group's tree. The hierarchy tests load defaults from a property list first and then
 * lay the user's shortcut file over them, since the file refers to commands by identifier.
 */
#include "foundation/observation/ZEPObservations.h"
#include "ui/application/ZEPEventExtension.h"
#include "ui/commands/ZEPCommand.h"
#include "ui/commands/ZEPCommandGroup.h"
#include "ui/commands/ZEPCommandHierarchy.h"

#include "support/OwnFileStarts.h"
#include "support/TestTool.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

constexpr quint64 Shift = ZEPCommand::ShiftKeyMask;
constexpr quint64 Control = ZEPCommand::ControlKeyMask;
constexpr quint64 Option = ZEPCommand::OptionKeyMask;
constexpr quint64 Command = ZEPCommand::CommandKeyMask;
constexpr quint64 NumericPad = ZEPCommand::NumericPadKeyMask;

// An invalid key or an empty modifier text leaves its entry out of the map, so callers can build a
// command whose properties lack it, which differs from one that holds a wrong value.
QVariantMap commandProperties(const QString &identifier, const QVariant &key, const QString &modifiers = {})
{
    QVariantMap properties{{QStringLiteral("identifier"), identifier},
                           {QStringLiteral("action"), identifier + QLatin1Char(':')}};
    if (key.isValid())
        properties.insert(QStringLiteral("defaultKeyEquivalent"), key);
    if (!modifiers.isEmpty())
        properties.insert(QStringLiteral("defaultKeyEquivalentModifiers"), modifiers);
    return properties;
}

// Items are maps made by these same helpers, so nesting a call builds a tree of any depth.
QVariantMap groupProperties(const QString &title, const QVariantList &items, bool isMenu = true)
{
    return {{QStringLiteral("title"), title}, {QStringLiteral("isMenu"), isMenu}, {QStringLiteral("items"), items}};
}

const QVariantMap separator{{QStringLiteral("isSeparatorItem"), true}};

} // namespace

// Linux desktops write shortcuts as "Ctrl+Shift+S": Ctrl stands for
// command, Alt for option and Meta for control.
TEST(ZEPCommandTests, DisplayStringsAreTheDesktopsShortcutTexts)
{
    // Letters are stored in lower case and shown in upper case: 110 is 'n' and gives N. The
    // modifiers are written in the fixed order Meta, Ctrl, Alt, Shift, however the bits were
    // combined. Function keys count up from 0xF704, so F15 is 0xF704 + 14 = 0xF712. Code 0 gives
    // an empty text even when modifier bits are set.
    const struct
    {
        quint16 code;
        quint64 modifiers;
        QString text;
    } cases[] = {
        {0, Command | Shift, QString()},
        {110, Command | Shift, QStringLiteral("Ctrl+Shift+N")},
        {115, Command | Shift, QStringLiteral("Ctrl+Shift+S")},
        {97, Control | Option | Shift | Command, QStringLiteral("Meta+Ctrl+Alt+Shift+A")},
        {107, Command, QStringLiteral("Ctrl+K")},
        {103, Option, QStringLiteral("Alt+G")},
        {102, Control | Command, QStringLiteral("Meta+Ctrl+F")},
        {3, 0, QStringLiteral("Num+Enter")},
        {9, 0, QStringLiteral("Tab")},
        {25, Shift, QStringLiteral("Shift+Tab")},
        {13, 0, QStringLiteral("Return")},
        {27, 0, QStringLiteral("Esc")},
        {32, Option, QStringLiteral("Alt+Space")},
        {127, 0, QStringLiteral("Backspace")},
        {0xF700, 0, QStringLiteral("Up")},
        {0xF703, 0, QStringLiteral("Right")},
        {0xF704, 0, QStringLiteral("F1")},
        {0xF712, 0, QStringLiteral("F15")},
        {0xF728, 0, QStringLiteral("Del")},
        {0xF729, 0, QStringLiteral("Home")},
        {0xF72B, 0, QStringLiteral("End")},
        {0xF72C, 0, QStringLiteral("PgUp")},
        {0xF72D, 0, QStringLiteral("PgDown")},
        {0xF739, 0, QStringLiteral("Clear")},
        {'5', NumericPad, QStringLiteral("Num+5")},
        {',', Command, QStringLiteral("Ctrl+,")},
        {0xE9, Command, QStringLiteral("Ctrl+É")}, // upper-cased beyond ASCII too
    };
    for (const auto &c : cases)
        EXPECT_EQ(ZEPCommand::displayStringForKeyCode(c.code, c.modifiers), c.text) << c.code;
}

TEST(ZEPCommandTests, ReservedShortcutsMatchTheirModifiersExactly)
{
    // A shortcut is reserved as a pair of code and modifiers, so an added or missing modifier
    // frees it: Return alone is reserved, but with command it is not. A key can be reserved with
    // several sets, as 32 (space) is with command alone and with all four, yet not with option.
    const struct
    {
        quint16 code;
        quint64 modifiers;
        bool reserved;
    } cases[] = {
        {9, Shift, true},
        {9, Option, false},
        {13, 0, true},
        {13, Command, false},
        {27, Command | Option, true},
        {32, Command, true},
        {32, Command | Option | Control | Shift, true},
        {32, Option, false},
        {32, 0, false},
        {113, Command | Shift, true},
        {113, Command, false},
        {0xF708, Command, true},
        {0xF70B, 0, true},
        {0xF70B, Shift, false},
        {0xF70B, NumericPad, true}, // bits outside the four do not count
        {100, Command | Option, true},
        {100, Command, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ZEPCommand::isReservedForKeyCode(c.code, c.modifiers), c.reserved) << c.code << " " << c.modifiers;
}

TEST(ZEPCommandTests, CommandReadsItsDefaultShortcut)
{
    // A letter is lowered, so "N" gives 110, and the capital itself adds no Shift; the bits come
    // from the modifier text, where shift and command together make 0x120000. A number is taken as
    // the code itself. A list is neither, so it gives code 0. The words may be separated by
    // commas, hyphens or spaces.
    const struct
    {
        QVariant key;
        QString modifiers;
        quint16 code;
        quint64 bits;
    } cases[] = {
        {QStringLiteral("N"), QStringLiteral("shift,command"), 110, 0x120000}, {qint64(0xF704), QString(), 0xF704, 0},
        {QStringLiteral(""), QStringLiteral("command"), 0, Command},           {QVariantList{1}, QString(), 0, 0},
        {QVariant(), QStringLiteral("control-option"), 0, Control | Option},
    };
    for (const auto &c : cases) {
        ZEPCommand command(commandProperties(QStringLiteral("x"), c.key, c.modifiers));
        // A new command starts with its default as its current shortcut, so both pairs of getters
        // must agree until a setter is called.
        EXPECT_EQ(command.defaultKeyEquivalentCode(), c.code);
        EXPECT_EQ(command.keyEquivalentCode(), c.code);
        EXPECT_EQ(command.defaultKeyEquivalentModifiers(), c.bits);
        EXPECT_EQ(command.keyEquivalentModifiers(), c.bits);
    }
    ZEPCommand capitalN(commandProperties(QStringLiteral("n"), QStringLiteral("N"), QStringLiteral("shift command")));
    EXPECT_EQ(capitalN.displayString(), QStringLiteral("Ctrl+Shift+N"));
    // The properties hold no title and no enabled flag, so these two checks show the fallback
    // values.
    EXPECT_EQ(capitalN.title(), QStringLiteral("untitled"));
    EXPECT_TRUE(capitalN.enabled());
}

// The stored alternate flag; missing or mistyped, false.
TEST(ZEPCommandTests, ReadsTheAlternateFlag)
{
    // The invalid QVariant stands for a missing key, because the loop does not insert it. The text
    // row matters because QVariant::toBool gives true for a string such as "perhaps"; the flag
    // therefore needs a check of the stored type and not just a conversion.
    const struct
    {
        QVariant stored;
        bool alternate;
    } cases[] = {{true, true}, {false, false}, {QVariant(), false}, {QStringLiteral("perhaps"), false}};
    for (const auto &c : cases) {
        QVariantMap properties = commandProperties(QStringLiteral("x"), QVariant());
        if (c.stored.isValid())
            properties.insert(ZEPCommand::Key::alternate, c.stored);
        ZEPCommand command(properties);
        EXPECT_EQ(command.isAlternate(), c.alternate) << c.stored.toString().toStdString();
    }
}

TEST(ZEPCommandTests, SettersAnnounceOnlyRealChanges)
{
    ZEPCommand command(commandProperties(QStringLiteral("f1"), qint64(0xF704)));
    QStringList changed;
    const ZEPObservation codes =
        command.observe(QStringLiteral("keyEquivalentCode"), [&](const ZEPObservedChange &c) { changed << c.key; });
    const ZEPObservation modifiers = command.observe(QStringLiteral("keyEquivalentModifiers"),
                                                     [&](const ZEPObservedChange &c) { changed << c.key; });

    // Both calls pass what the command already holds, the code 0xF704 and no modifiers, so neither
    // may reach an observer.
    command.setKeyEquivalentCode(0xF704);
    command.setKeyEquivalentModifiers(0);
    EXPECT_TRUE(changed.isEmpty());

    command.setKeyEquivalentCode('k');
    EXPECT_EQ(command.keyEquivalent(), QVariant(QStringLiteral("k"))); // a string now, no longer a number
    command.setKeyEquivalentModifiers(Command);
    EXPECT_EQ(changed, (QStringList{QStringLiteral("keyEquivalentCode"), QStringLiteral("keyEquivalentModifiers")}));

    command.setKeyEquivalent(QVariant()); // null: no shortcut
    EXPECT_EQ(command.keyEquivalentCode(), 0);
}

// The commands pane follows "enabled" and "title"; every other plain
// setter announces its key the same way, once per call.
TEST(ZEPCommandTests, PlainSettersAnnounceOncePerChange)
{
    ZEPCommand command(commandProperties(QStringLiteral("x"), {}));
    QStringList told;
    // The key is noted with its new value, so the list proves the order and the content of the
    // announcements as well as their number.
    const auto record = [&](const ZEPObservedChange &c) { told << c.key + QLatin1Char('=') + c.newValue.toString(); };
    const ZEPObservation enabled = command.observe(ZEPCommand::Key::enabled, record);
    const ZEPObservation title = command.observe(ZEPCommand::Key::title, record);
    command.setEnabled(false);
    command.setTitle(QStringLiteral("Play"));
    command.setEnabled(true);
    EXPECT_EQ(told, (QStringList{"enabled=false", "title=Play", "enabled=true"}));

    ZEPCommandGroup group;
    // Each entry pairs a key with a call that sets a value the new command does not hold yet. The
    // loop observes that one key before making the call, so a setter that announced twice, or
    // under another key, would fail on its own row.
    const struct
    {
        QString key;
        std::function<void()> set;
    } others[] = {
        {ZEPCommand::Key::identifier, [&] { command.setIdentifier(QStringLiteral("y")); }},
        {ZEPCommand::Key::action, [&] { command.setAction(QStringLiteral("y:")); }},
        {ZEPCommand::Key::tag, [&] { command.setTag(3); }},
        {ZEPCommand::Key::representedObject, [&] { command.setRepresentedObject(4); }},
        {ZEPCommand::Key::alternate, [&] { command.setAlternate(true); }},
        {ZEPCommand::Key::group, [&] { command.setGroup(&group); }},
    };
    for (const auto &other : others) {
        int count = 0;
        const ZEPObservation counting = command.observe(other.key, [&](const ZEPObservedChange &) { ++count; });
        other.set();
        EXPECT_EQ(count, 1) << other.key.toStdString();
    }
}

TEST(ZEPCommandTests, GroupSettersAnnounceTheirKeys)
{
    auto group = ZEPCommandGroup::groupWithProperties(
        groupProperties(QStringLiteral("Top"),
                        {commandProperties(QStringLiteral("a"), {}), commandProperties(QStringLiteral("b"), {})}));
    QStringList told;
    ZEPObservations observations;
    for (const QString &key : {ZEPCommandGroup::Key::enabled, ZEPCommandGroup::Key::title, ZEPCommandGroup::Key::isMenu,
                               ZEPCommandGroup::Key::predicate})
        observations.observe(*group, key, [&](const ZEPObservedChange &c) {
            told << c.key + QLatin1Char(':') + c.oldValue.toString() + QLatin1Char('>') + c.newValue.toString();
        });
    // This turns the group's combined state from 1 (all enabled) into -1 (mixed) without an
    // announcement from the group. That is why the group's own setter below reports the old value
    // as -1: "enabled:-1>0".
    group->deepCommands().front()->setEnabled(false);
    EXPECT_TRUE(told.isEmpty()) << "a command's own change is the command's";
    group->setEnabled(false);
    group->setTitle(QStringLiteral("Menu"));
    group->setIsMenu(false);
    group->setPredicate([](const ZEPCommand &) { return true; });
    // A predicate has no text form, so both of its values appear as empty strings around the sign.
    EXPECT_EQ(told, (QStringList{"enabled:-1>0", "title:Top>Menu", "isMenu:true>false", "predicate:>"}));
}

// Holding "the same" key equivalent again means the held value itself: an
// equal string made elsewhere is a new object, announced and held.
TEST(ZEPCommandTests, TheSameKeyEquivalentIsTheHeldOneNotAnEqualOne)
{
    ZEPCommand command(commandProperties(QStringLiteral("n"), QStringLiteral("n")));
    int told = 0;
    const ZEPObservation keyEquivalent =
        command.observe(ZEPCommand::Key::keyEquivalent, [&](const ZEPObservedChange &) { ++told; });
    command.setKeyEquivalent(command.keyEquivalent());
    EXPECT_EQ(told, 0);
    // The text is equal, so the code stays 'n', but the string was built separately and counts as
    // a change. Comparing by content in the setter would break this.
    command.setKeyEquivalent(QString(QLatin1Char('n')));
    EXPECT_EQ(told, 1);
    EXPECT_EQ(command.keyEquivalentCode(), 'n');
}

TEST(ZEPCommandTests, GroupsWalkTheirTreeInPreOrder)
{
    const QVariantList inner{commandProperties(QStringLiteral("b"), {}), commandProperties(QStringLiteral("c"), {})};
    // The walk gives a, then b and c from inside Inner, then d, since a group's contents come at
    // the place of the group. The separator yields nothing. The list of groups holds Inner and
    // Empty but not Top, the group that was asked.
    const QVariantList items{
        commandProperties(QStringLiteral("a"), {}), separator, groupProperties(QStringLiteral("Inner"), inner, false),
        groupProperties(QStringLiteral("Empty"), {}, false), commandProperties(QStringLiteral("d"), {})};
    auto group = ZEPCommandGroup::groupWithProperties(groupProperties(QStringLiteral("Top"), items));

    QStringList order;
    for (ZEPCommand *command : group->deepCommands())
        order << command->identifier();
    EXPECT_EQ(order, (QStringList{"a", "b", "c", "d"}));
    ASSERT_EQ(group->deepGroups().size(), 2);
    EXPECT_EQ(group->deepGroups().front()->title(), QStringLiteral("Inner"));
    // A command points to the group that directly holds it: a to Top, and b to Inner rather than
    // to Top.
    EXPECT_EQ(group->deepCommands().front()->group(), group.get());
    EXPECT_EQ(group->deepCommands().at(1)->group(), group->deepGroups().front());

    // The group's state is worked out from all commands below it: 1 when all are enabled, 0 when
    // none is, and -1 when they differ or there are none. Disabling a alone gives -1, and setting
    // the group to false reaches the nested b and c too, which gives 0.
    EXPECT_EQ(group->enabled(), 1);
    group->deepCommands().front()->setEnabled(false);
    EXPECT_EQ(group->enabled(), -1);
    group->setEnabled(false);
    EXPECT_EQ(group->enabled(), 0);
    EXPECT_EQ(group->deepGroups().at(1)->enabled(), -1); // no command at all

    // Separators and empty groups drop out; a group whose commands are
    // all filtered out disappears too.
    EXPECT_EQ(group->localCommandsAndGroups().size(), 3);
    // The predicate accepts neither b nor c, so Inner has nothing left to show. The count goes
    // from 3 (a, Inner, d) to 2 (a, d).
    group->deepGroups().front()->setPredicate([](const ZEPCommand &c) { return c.identifier() == "z"; });
    EXPECT_EQ(group->localCommandsAndGroups().size(), 2);
}

TEST(ZEPCommandTests, ItemsInsertAndRemoveKeepTheCommandsGroup)
{
    auto group = ZEPCommandGroup::group();
    int announcements = 0;
    const ZEPObservation items =
        group->observe(QStringLiteral("items"), [&](const ZEPObservedChange &) { ++announcements; });
    auto command = ZEPCommand::command();
    // The command moves into an item on the next line, so this plain pointer is what remains for
    // comparing. It stays valid as long as some item holds the command.
    ZEPCommand *raw = command.get();
    group->insertObject(ZEPCommandItem(std::move(command)), 0);
    // The empty item goes in front and pushes the command from index 0 to 1, so the index check
    // and the removal below use 1.
    group->insertObject(ZEPCommandItem(), 0);
    EXPECT_EQ(raw->group(), group.get());
    EXPECT_EQ(group->indexOfObjectInItems(raw), 1);
    // The returned item keeps the removed command alive, which lets the checks below still read it
    // through the plain pointer.
    const std::shared_ptr<ZEPCommandItem> removed = group->removeObjectFromItemsAtIndex(1);
    ASSERT_NE(removed, nullptr);
    EXPECT_EQ(removed->command(), raw);
    // One item is left, so index 1 is now past the end: the call returns null and announces
    // nothing. The total of 3 is therefore two insertions and one removal.
    EXPECT_EQ(group->removeObjectFromItemsAtIndex(1), nullptr);
    EXPECT_EQ(raw->group(), nullptr);
    EXPECT_EQ(group->countOfItems(), 1);
    EXPECT_EQ(announcements, 3);
}

TEST(ZEPCommandTests, QtKeysGiveLowerCaseCodes)
{
    // Qt names letter keys by their upper-case code, so Key_A (65) becomes 97 with or without
    // Shift, and the accented letter is lowered too. Backspace (127) and Delete (0xF728) stay
    // apart, as do Return (13) and the keypad's Enter (3). Keys that are only modifiers or locks,
    // and unknown keys, give 0, the code for no shortcut.
    const struct
    {
        int key;
        Qt::KeyboardModifiers modifiers;
        quint16 code;
    } cases[] = {
        {Qt::Key_A, Qt::ShiftModifier, 97},
        {Qt::Key_Exclam, Qt::ShiftModifier, '!'},
        {Qt::Key_Backspace, {}, 127},
        {Qt::Key_Delete, {}, 0xF728},
        {Qt::Key_Enter, Qt::KeypadModifier, 3},
        {Qt::Key_Return, {}, 13},
        {Qt::Key_Backtab, Qt::ShiftModifier, 25},
        {Qt::Key_F1, {}, 0xF704},
        {Qt::Key_F15, {}, 0xF712},
        {Qt::Key_Down, {}, 0xF701},
        {Qt::Key_PageDown, {}, 0xF72D},
        {Qt::Key_Space, Qt::ControlModifier, 32},
        {Qt::Key_Eacute, {}, 0xE9},
        {Qt::Key_Shift, Qt::ShiftModifier, 0},
        {Qt::Key_Control, Qt::ControlModifier, 0},
        {Qt::Key_CapsLock, {}, 0},
        {Qt::Key_unknown, {}, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ZEPEventExtension::keyCode(c.key, c.modifiers), c.code) << std::hex << c.key;
}

// Loads a tree of two groups from a property list in a temporary folder before each test. Shortcut
// files go to a folder beside it, so no test touches the user's own settings. The tests address
// commands by their place in the loaded order: 0 is save, 1 is the first x, 2 is saveAll, 3 is the
// second x and 4 is f5.
class ZEPCommandHierarchyTests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        // Two commands share Ctrl+S; "x" appears twice to test that every
        // match is updated from the shortcut file.
        const QVariantList file{
            commandProperties(QStringLiteral("save"), QStringLiteral("s"), QStringLiteral("command")),
            commandProperties(QStringLiteral("x"), QStringLiteral("x"))};
        // The capital S becomes code 's' without a Shift bit, which is what makes saveAll share
        // its shortcut with save.
        const QVariantList other{
            commandProperties(QStringLiteral("saveAll"), QStringLiteral("S"), QStringLiteral("command")),
            commandProperties(QStringLiteral("x"), {}), commandProperties(QStringLiteral("f5"), qint64(0xF708))};
        const QJsonArray tree{QJsonObject::fromVariantMap(groupProperties(QStringLiteral("File"), file)),
                              QJsonObject::fromVariantMap(groupProperties(QStringLiteral("Other"), other, false))};
        writePlist(resourcePath(), QJsonDocument(tree));
        ASSERT_TRUE(hierarchy.loadDefaultCommands(resourcePath()));
    }

    QString resourcePath() const { return folder.filePath(QStringLiteral("commands.plist")); }
    // SetUp does not create this folder. A test that writes a shortcut file by hand must make it
    // first, and the others start with it missing.
    QUrl commandsFolder() const { return QUrl::fromLocalFile(folder.filePath(QStringLiteral("Commands"))); }
    QString modifiedPath() const { return folder.filePath(QStringLiteral("Commands/_modified.plist")); }

    // The list is written by a script rather than by the library's own writer, so an error made
    // equally in the library's reading and writing cannot hide itself.
    static void writePlist(const QString &path, const QJsonDocument &json)
    {
        TestTool::script(QStringLiteral("plist_tool.py"), {QStringLiteral("xml"), path}, json.toJson());
    }

    // The index must be within the loaded commands, and the pointer belongs to the hierarchy, so
    // it should not be kept across another loadDefaultCommands.
    ZEPCommand *command(int index) const { return hierarchy.commands().at(index); }

    QTemporaryDir folder;
    ZEPCommandHierarchy hierarchy;
};

TEST_F(ZEPCommandHierarchyTests, LoadsTheTreeInResourceOrder)
{
    ASSERT_EQ(hierarchy.commandHierarchy().size(), 2);
    EXPECT_EQ(hierarchy.commandGroups().size(), 2);
    QStringList identifiers;
    for (ZEPCommand *c : hierarchy.commands())
        identifiers << c->identifier();
    EXPECT_EQ(identifiers, (QStringList{"save", "x", "saveAll", "x", "f5"}));

    // A failed load does not keep the previous tree: the command list is empty afterwards.
    EXPECT_FALSE(hierarchy.loadDefaultCommands(folder.filePath(QStringLiteral("missing.plist"))));
    EXPECT_TRUE(hierarchy.commands().isEmpty());
}

TEST_F(ZEPCommandHierarchyTests, FirstEnabledCommandWinsASharedShortcut)
{
    // Both save (0) and saveAll (2) have this shortcut, and the search takes the first enabled one
    // in tree order. Once save is disabled below, the same key reaches saveAll.
    EXPECT_EQ(hierarchy.commandForKeyCode('s', Command), command(0));
    // Caps lock and the numeric-pad bit take no part in matching.
    EXPECT_EQ(hierarchy.commandForKeyCode('s', Command | ZEPCommand::NumericPadKeyMask | 0x10000), command(0));
    // Shift is one of the bits that count, so an extra Shift is no match, unlike the two ignored
    // bits above.
    EXPECT_EQ(hierarchy.commandForKeyCode('s', Command | Shift), nullptr);
    command(0)->setEnabled(false);
    EXPECT_EQ(hierarchy.commandForKeyCode('s', Command), command(2));
    EXPECT_EQ(hierarchy.commandForKeyCode(0, 0), nullptr); // commands without a shortcut never match
}

TEST_F(ZEPCommandHierarchyTests, ShortcutFileOverlaysTheDefaults)
{
    command(4)->setKeyEquivalentCode('z'); // reset to its default before the file applies
    QDir().mkpath(commandsFolder().toLocalFile());
    // The entries cover one rule each: a repeated identifier, an identifier that two commands
    // share, code 0, an identifier no command has, and a code of the wrong type. An entry that
    // cannot be used is passed over and does not stop the rest.
    const QJsonArray entries{
        QJsonObject{{"identifier", "save"}, {"keyEquivalentCode", 'e'}, {"keyEquivalentModifiers", int(Option)}},
        QJsonObject{{"identifier", "save"}, {"keyEquivalentCode", 'w'}, {"keyEquivalentModifiers", int(Command)}},
        QJsonObject{{"identifier", "x"}, {"keyEquivalentCode", 'y'}, {"keyEquivalentModifiers", 0}},
        QJsonObject{{"identifier", "saveAll"}, {"keyEquivalentCode", 0}, {"keyEquivalentModifiers", 0}},
        QJsonObject{{"identifier", "nobody"}, {"keyEquivalentCode", 'q'}, {"keyEquivalentModifiers", 0}},
        QJsonObject{{"identifier", "f5"}, {"keyEquivalentCode", "text"}, {"keyEquivalentModifiers", 0}},
    };
    writePlist(modifiedPath(), QJsonDocument(entries));

    hierarchy.loadCommandEquivalents(commandsFolder());
    EXPECT_EQ(command(0)->keyEquivalentCode(), 'w'); // the later entry wins
    EXPECT_EQ(command(0)->keyEquivalentModifiers(), Command);
    EXPECT_EQ(command(1)->keyEquivalentCode(), 'y');
    EXPECT_EQ(command(3)->keyEquivalentCode(), 'y'); // every command with the identifier
    EXPECT_EQ(command(2)->keyEquivalentCode(), 0); // code 0: no shortcut
    EXPECT_EQ(command(4)->keyEquivalentCode(), 0xF708); // mistyped entry skipped; default restored
}

TEST_F(ZEPCommandHierarchyTests, MissingOrBrokenShortcutFileLeavesDefaults)
{
    // The command is moved off its default first; otherwise the check for 's' would pass even if
    // the load did nothing.
    command(0)->setKeyEquivalentCode('r');
    hierarchy.loadCommandEquivalents(commandsFolder()); // no folder
    EXPECT_EQ(command(0)->keyEquivalentCode(), 's');

    QDir().mkpath(commandsFolder().toLocalFile());
    QFile broken(modifiedPath());
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("<plist><array><dict>");
    // Closing writes out the buffered text, so the load below finds the cut-off list and not an
    // empty file.
    broken.close();
    // The previous load has restored 's', so the change is made again to show that the broken file
    // also leads to the default.
    command(0)->setKeyEquivalentCode('r');
    hierarchy.loadCommandEquivalents(commandsFolder());
    EXPECT_EQ(command(0)->keyEquivalentCode(), 's');
}

TEST_F(ZEPCommandHierarchyTests, SavesOnlyChangedShortcutsForPlistlib)
{
    // Only the modifiers change here, yet the stored entry holds both code and modifiers, because
    // the shortcut is written as a pair.
    command(0)->setKeyEquivalentModifiers(Command | Shift);
    command(4)->setKeyEquivalentCode(0xF70A);
    command(2)->setKeyEquivalentCode('q');
    command(2)->setKeyEquivalentCode('s'); // back to its default: not stored
    // The folder does not exist yet, so saving has to create it as well as the file.
    ASSERT_TRUE(hierarchy.saveModifiedCommands(commandsFolder()));

    const QJsonDocument dump = TestTool::plistTool({QStringLiteral("dump"), modifiedPath()});
    EXPECT_EQ(dump["format"].toString(), QStringLiteral("xml"));
    // The entries follow the tree, save before f5, and the comparison of arrays depends on that
    // order. saveAll is missing because its final code equals its default; what decides is the
    // difference from the default and not whether a setter was called.
    const QJsonArray expected{
        QJsonObject{
            {"identifier", "save"}, {"keyEquivalentCode", 's'}, {"keyEquivalentModifiers", int(Command | Shift)}},
        QJsonObject{{"identifier", "f5"}, {"keyEquivalentCode", 0xF70A}, {"keyEquivalentModifiers", 0}},
    };
    EXPECT_EQ(dump["value"].toArray(), expected);

    // Round trip: a fresh tree reads back what was stored.
    ZEPCommandHierarchy fresh;
    // The defaults must be loaded first: the shortcut file names commands by identifier and
    // carries no titles or actions, so without a tree it would have nothing to apply to.
    ASSERT_TRUE(fresh.loadDefaultCommands(resourcePath()));
    fresh.loadCommandEquivalents(commandsFolder());
    EXPECT_EQ(fresh.commands().at(0)->keyEquivalentModifiers(), Command | Shift);
    EXPECT_EQ(fresh.commands().at(4)->keyEquivalentCode(), 0xF70A);
}

// The current shortcuts are the program's own file: a link at its path (to
// a user's file, or dangling) is replaced by the shortcuts, never written
// through.
TEST_F(ZEPCommandHierarchyTests, SavesChangedShortcutsOverALinkNeverThroughIt)
{
    // One shortcut has to differ from its default, or the saved list would have no entry to read
    // back. The value 'r' is then looked for after every save.
    command(0)->setKeyEquivalentCode('r');
    forEachOwnFileStart(ZEPCommandHierarchy::modifiedCommandsFileName(), [this](const OwnFileFolders &folders) {
        // The returned closure refers to the folders by reference, so it has to run while the
        // object passed to the outer one still exists.
        return [this, &folders] {
            EXPECT_TRUE(hierarchy.saveModifiedCommands(QUrl::fromLocalFile(folders.own)));
            ZEPCommandHierarchy fresh;
            ASSERT_TRUE(fresh.loadDefaultCommands(resourcePath()));
            fresh.loadCommandEquivalents(QUrl::fromLocalFile(folders.own));
            // A fresh hierarchy starts at 's', so finding 'r' proves that it was read from the
            // file just saved and not left over in memory.
            EXPECT_EQ(fresh.commands().at(0)->keyEquivalentCode(), 'r');
        };
    });
}
