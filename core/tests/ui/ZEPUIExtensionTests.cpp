/*
 * Checks the conversions between Qt's values and the forms the program keeps: hex text to QColor,
 * painter paths to closed paths, and keys with their modifiers to stored codes and flag bits. The
 * colour and path calls return an optional, so text of the wrong length or an empty path gives no
 * value. The shortcut test runs the key mapping both ways, feeding what keyCombination returns
 * back through keyCode and modifierFlags.
 */
#include "ui/application/ZEPColorExtension.h"
#include "ui/application/ZEPEventExtension.h"
#include "ui/layers/ZEPBezierPathExtension.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(ZEPColorExtensionTest, HexRGB)
{
    struct Case
    {
        const char *text;
        std::optional<QColor> expected;
    };
    // The length decides whether there is a colour: six characters give one even when none is a
    // hex digit, while five or seven give none. A scan that stops early is not shifted up, so
    // FF80zz is the number 0x00FF80: red 0, green 0xFF, blue 0x80.
    const std::vector<Case> cases = {
        {"FF8000", QColor(255, 128, 0)}, {"ff8000", QColor(255, 128, 0)},
        {"000000", QColor(0, 0, 0)},     {"FF80zz", QColor(0, 0xFF, 0x80)}, // the scan stops: 0xFF80
        {"zzzzzz", QColor(0, 0, 0)},     {"FF800", std::nullopt},
        {"FF80000", std::nullopt},       {"", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ZEPColorExtension::colorWithHexRGB(QString::fromLatin1(c.text)), c.expected);
    }
    const QColor orange = *ZEPColorExtension::colorWithHexRGB(QStringLiteral("FF8000"));
    // QColor holds 16 bits per channel: 128 becomes 128 * 257 = 32896, and 32896 / 65535 is
    // exactly 128 / 255, so the two floats can be equal.
    EXPECT_DOUBLE_EQ(orange.greenF(), 128.0f / 255.0f);
    EXPECT_EQ(orange.alphaF(), 1.0f);
}

TEST(ZEPBezierPathExtensionTest, OpenPathsAreClosed)
{
    EXPECT_FALSE(ZEPBezierPathExtension::newCGPath(QPainterPath()).has_value());

    QPainterPath triangle;
    triangle.moveTo(0, 0);
    triangle.lineTo(10, 0);
    triangle.lineTo(0, 10);
    const auto closed = ZEPBezierPathExtension::newCGPath(triangle);
    ASSERT_TRUE(closed.has_value());
    ASSERT_EQ(closed->elementCount(), 4);
    EXPECT_EQ(QPointF(closed->elementAt(3)), QPointF(0, 0)) << "a line back to the start";

    QPainterPath alreadyClosed = triangle;
    alreadyClosed.closeSubpath();
    // closeSubpath already drew the line back to the start, so a second one must not be added.
    EXPECT_EQ(*ZEPBezierPathExtension::newCGPath(alreadyClosed), alreadyClosed);

    // Only the last subpath is closed; a curve counts as drawing.
    QPainterPath twoPieces;
    twoPieces.moveTo(0, 0);
    twoPieces.lineTo(5, 0);
    twoPieces.moveTo(20, 20);
    twoPieces.cubicTo(25, 20, 30, 25, 30, 30);
    const auto result = *ZEPBezierPathExtension::newCGPath(twoPieces);
    // A cubic takes three elements, so the path has 2 + 1 + 3 = 6, and the closing line is the
    // seventh, at index 6.
    EXPECT_EQ(result.elementCount(), twoPieces.elementCount() + 1);
    EXPECT_EQ(QPointF(result.elementAt(result.elementCount() - 1)), QPointF(20, 20));
    EXPECT_EQ(QPointF(result.elementAt(1)), QPointF(5, 0)) << "the first piece stays open";
}

TEST(ZEPEventExtensionTest, ModifierBits)
{
    using namespace ZEPEventExtension;
    struct Case
    {
        const char *why;
        Qt::KeyboardModifiers modifiers;
        quint64 flags;
    };
    const std::vector<Case> cases = {
        {"none", Qt::NoModifier, 0},
        {"Shift is bit 17", Qt::ShiftModifier, 1u << 17},
        {"Meta stands for Control, bit 18", Qt::MetaModifier, 1u << 18},
        {"Alt stands for Option, bit 19", Qt::AltModifier, 1u << 19},
        {"Ctrl stands for Command, bit 20", Qt::ControlModifier, 1u << 20},
        {"keypad keys are bit 21", Qt::KeypadModifier, 1u << 21},
        {"several", Qt::ShiftModifier | Qt::ControlModifier, (1u << 17) | (1u << 20)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(modifierFlags(c.modifiers), c.flags);
    }
    // Qt::KeyboardModifiers has no Caps Lock flag, so bit 16 is set by hand here.
    const quint64 capsLockOnly = 1u << 16;
    EXPECT_TRUE(isModifierKeyDown(capsLockOnly));
    EXPECT_TRUE(isCapsLockKeyDown(capsLockOnly));
    EXPECT_FALSE(isShiftKeyDown(capsLockOnly));
    const quint64 commandShift = modifierFlags(Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(isCommandKeyDown(commandShift));
    EXPECT_TRUE(isShiftKeyDown(commandShift));
    EXPECT_FALSE(isOptionKeyDown(commandShift));
    EXPECT_FALSE(isControlKeyDown(commandShift));
}

// A shortcut's text is built from the Qt key its stored code stands for:
// pressing that key must give the stored code and bits back, or a menu
// would show a shortcut other than the one that works.
TEST(ZEPEventExtensionTest, StoredShortcutsGoBackToTheKeysThatTypeThem)
{
    using namespace ZEPEventExtension;
    const quint16 codes[] = {'a',    'z',    '1',    ',',    '=',    0xE9,   13,     9,
                             27,     32,     127,    0xF700, 0xF701, 0xF702, 0xF703, 0xF704,
                             0xF712, 0xF728, 0xF729, 0xF72B, 0xF72C, 0xF72D, 0xF739};
    const quint64 flagSets[] = {0, CommandKeyMask, ShiftKeyMask | OptionKeyMask, ControlKeyMask | CommandKeyMask};
    for (quint16 code : codes) {
        for (quint64 flags : flagSets) {
            const QKeyCombination key = keyCombination(code, flags);
            EXPECT_EQ(keyCode(key.key(), key.keyboardModifiers()), code) << code;
            EXPECT_EQ(modifierFlags(key.keyboardModifiers()), flags) << code;
        }
    }
    const QKeyCombination keypadEnter = keyCombination(3, 0);
    EXPECT_EQ(keyCode(keypadEnter.key(), keypadEnter.keyboardModifiers()), 3);
    // Asked for without flags, code 25 comes back with Shift, so it would fail the loop's
    // comparison of flags and is checked apart.
    EXPECT_EQ(keyCombination(25, 0), QKeyCombination(Qt::ShiftModifier, Qt::Key_Tab)) << "Backtab reads Shift+Tab";
}

} // namespace
