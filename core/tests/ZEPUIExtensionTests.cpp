#include "shared/ZEPBezierPathExtension.h"
#include "shared/ZEPColorExtension.h"
#include "shared/ZEPEventExtension.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(ZEPColorExtensionTest, HexRGB)
{
    struct Case {
        const char *text;
        std::optional<QColor> expected;
    };
    const std::vector<Case> cases = {
        {"FF8000", QColor(255, 128, 0)},
        {"ff8000", QColor(255, 128, 0)},
        {"000000", QColor(0, 0, 0)},
        {"FF80zz", QColor(0, 0xFF, 0x80)},  // the scan stops: 0xFF80
        {"zzzzzz", QColor(0, 0, 0)},
        {"FF800", std::nullopt},
        {"FF80000", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ZEPColorExtension::colorWithHexRGB(QString::fromLatin1(c.text)), c.expected);
    }
    const QColor orange = *ZEPColorExtension::colorWithHexRGB(QStringLiteral("FF8000"));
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
    EXPECT_EQ(*ZEPBezierPathExtension::newCGPath(alreadyClosed), alreadyClosed);

    // Only the last subpath is closed; a curve counts as drawing.
    QPainterPath twoPieces;
    twoPieces.moveTo(0, 0);
    twoPieces.lineTo(5, 0);
    twoPieces.moveTo(20, 20);
    twoPieces.cubicTo(25, 20, 30, 25, 30, 30);
    const auto result = *ZEPBezierPathExtension::newCGPath(twoPieces);
    EXPECT_EQ(result.elementCount(), twoPieces.elementCount() + 1);
    EXPECT_EQ(QPointF(result.elementAt(result.elementCount() - 1)), QPointF(20, 20));
    EXPECT_EQ(QPointF(result.elementAt(1)), QPointF(5, 0)) << "the first piece stays open";
}

TEST(ZEPEventExtensionTest, ModifierBits)
{
    using namespace ZEPEventExtension;
    struct Case {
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

} // namespace
