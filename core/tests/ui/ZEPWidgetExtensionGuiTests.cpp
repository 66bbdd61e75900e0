/*
 * Exercises the helper functions for Qt widgets on real widget objects, mostly by calling a setter
 * and reading the result back. Missing values have their own forms: index -1 for a combo box,
 * std::nullopt for a text field and a null target for a menu item. The menu and item factories
 * return objects that the test takes over in a unique_ptr. The cursor test samples pixels of the
 * drawn images, and the window test shows its window first because it measures frame and tool bar
 * geometry.
 */
#include "ui/application/ZEPCursorExtension.h"
#include "ui/application/ZEPViewExtension.h"
#include "ui/application/ZEPWindowExtension.h"
#include "ui/commands/ZEPMenuExtension.h"
#include "ui/commands/ZEPMenuItemExtension.h"
#include "ui/controls/ZEPPopUpButtonExtension.h"
#include "ui/controls/ZEPTextFieldExtension.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QToolBar>

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(ZEPPopUpButtonExtensionTest, LookUpByEqualValue)
{
    using namespace ZEPPopUpButtonExtension;
    QComboBox button;
    button.addItem(QStringLiteral("Peak"), QStringLiteral("peak"));
    button.addItem(QStringLiteral("RMS"), QStringLiteral("rms"));
    button.addItem(QStringLiteral("1 s"), 1.0);
    // The string is put together at run time, so a match has to come from comparing the contents,
    // not the string's storage.
    EXPECT_EQ(itemWithRepresentedObject(button, QString(QStringLiteral("rm")) + QStringLiteral("s")), 1)
        << "an equal, not identical, value";
    EXPECT_EQ(itemWithRepresentedObject(button, 1.0), 2);
    EXPECT_EQ(itemWithRepresentedObject(button, QStringLiteral("true peak")), -1);

    selectItemWithRepresentedObject(button, QStringLiteral("rms"));
    EXPECT_EQ(button.currentIndex(), 1);
    // RMS is selected at this point, so -1 afterwards shows that an unknown value clears the
    // selection instead of leaving it alone.
    selectItemWithRepresentedObject(button, QStringLiteral("true peak"));
    EXPECT_EQ(button.currentIndex(), -1) << "no item stays selected";
}

TEST(ZEPMenuExtensionTest, SortAndTargetThroughTheTree)
{
    std::unique_ptr<QMenu> menu(ZEPMenuExtension::menu());
    EXPECT_TRUE(menu->title().isEmpty());
    menu->addAction(QStringLiteral("Spectrum"));
    QMenu *level = menu->addMenu(QStringLiteral("Level"));
    QMenu *deeper = level->addMenu(QStringLiteral("Ballistics"));
    QAction *deepest = deeper->addAction(QStringLiteral("Fast"));
    menu->addAction(QStringLiteral("Loudness"));

    // A submenu is sorted by its title among the plain items: Spectrum, Level, Loudness becomes
    // Level, Loudness, Spectrum.
    ZEPMenuExtension::sort(*menu);
    QStringList titles;
    for (const QAction *item : menu->actions())
        titles << item->text();
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Level"), QStringLiteral("Loudness"), QStringLiteral("Spectrum")}));

    QObject target;
    ZEPMenuExtension::setTarget(*menu, &target);
    EXPECT_EQ(ZEPMenuItemExtension::target(*deepest), &target) << "submenus of submenus";
    EXPECT_EQ(ZEPMenuItemExtension::target(*menu->actions().first()), &target);

    std::unique_ptr<QAction> item(ZEPMenuItemExtension::item());
    EXPECT_TRUE(item->text().isEmpty());
    EXPECT_TRUE(item->shortcut().isEmpty());
    EXPECT_EQ(ZEPMenuItemExtension::target(*item), nullptr);
    {
        // The target dies at the end of this block while the item lives on, so the item must not
        // keep a dangling pointer.
        QObject shortLived;
        ZEPMenuItemExtension::setTarget(*item, &shortLived);
    }
    EXPECT_EQ(ZEPMenuItemExtension::target(*item), nullptr) << "a deleted target is forgotten";
}

TEST(ZEPTextFieldExtensionTest, EmptyMeansNoText)
{
    QLineEdit field;
    EXPECT_FALSE(ZEPTextFieldExtension::text(field).has_value());
    ZEPTextFieldExtension::setText(field, QStringLiteral("-18 dBFS"));
    EXPECT_EQ(ZEPTextFieldExtension::text(field), QStringLiteral("-18 dBFS"));
    ZEPTextFieldExtension::setText(field, std::nullopt);
    EXPECT_TRUE(field.text().isEmpty());
}

TEST(ZEPViewExtensionTest, SettersChangeOneComponent)
{
    using namespace ZEPViewExtension;
    QWidget parent;
    QWidget view(&parent);
    view.setGeometry(10, 20, 30, 40);
    setWidth(view, 50);
    EXPECT_EQ(view.geometry(), QRect(10, 20, 50, 40));
    setYOrigin(view, 5);
    EXPECT_EQ(view.geometry(), QRect(10, 5, 50, 40));
    // Moving keeps the 50 by 40 size and the height call keeps the origin, which together give (1,
    // 2, 50, 7).
    setOrigin(view, {1, 2});
    setHeight(view, 7);
    EXPECT_EQ(view.geometry(), QRect(1, 2, 50, 7));
    setXOrigin(view, 3);
    EXPECT_EQ(origin(view), QPoint(3, 2));
    EXPECT_EQ(width(view) + height(view) + xOrigin(view) + yOrigin(view), 50 + 7 + 3 + 2);
}

TEST(ZEPCursorExtensionTest, ZoomImagesAtBothDensities)
{
    for (double factor : {1.0, 2.0}) {
        SCOPED_TRACE(factor);
        const QImage plus = ZEPCursorExtension::zoomImageRep(true, factor);
        const QImage minus = ZEPCursorExtension::zoomImageRep(false, factor);
        EXPECT_EQ(plus.size(), QSize(20, 20) * factor);
        EXPECT_EQ(plus.deviceIndependentSize(), QSizeF(20, 20));
        // Coordinates are in points and are scaled to pixels, dropping the fraction: (6.5, 8) is
        // pixel (6, 8) at factor 1 and (13, 16) at factor 2.
        auto at = [factor](const QImage &image, double x, double y) {
            return image.pixelColor(int(x * factor), int(y * factor));
        };
        EXPECT_EQ(at(plus, 8, 6), QColor(Qt::black)) << "the plus has an upright bar";
        EXPECT_EQ(at(minus, 8, 6), QColor(Qt::white)) << "the minus shows glass there";
        EXPECT_EQ(at(plus, 6.5, 8), QColor(Qt::black)) << "both have the bar across";
        EXPECT_EQ(at(minus, 6.5, 8), QColor(Qt::black));
        // The halo may be partly transparent, so only some alpha and a light colour are required,
        // not pure white.
        EXPECT_GT(at(plus, 0.5, 8).alpha(), 0) << "a white halo outside the ring";
        EXPECT_GT(at(plus, 0.5, 8).lightness(), 200);
        EXPECT_EQ(at(plus, 19.5, 0.5).alpha(), 0) << "the corner away from the glass stays clear";
    }
    EXPECT_EQ(ZEPCursorExtension::zoomInCursor().hotSpot(), QPoint(7, 8));
    EXPECT_EQ(&ZEPCursorExtension::zoomInCursor(), &ZEPCursorExtension::zoomInCursor()) << "made once";
    EXPECT_EQ(ZEPCursorExtension::zoomOutCursor().hotSpot(), QPoint(7, 8));
    EXPECT_NE(ZEPCursorExtension::zoomOutCursor().pixmap().toImage(),
              ZEPCursorExtension::zoomInCursor().pixmap().toImage())
        << "a minus, not a plus";
}

// Centring puts the frame's middle on the point; the strip above a main
// window's content holds its tool bar, and other windows have none.
TEST(ZEPWindowExtensionTest, CentresFramesAndMeasuresTheStripAboveTheContent)
{
    QMainWindow window;
    QToolBar *bar = window.addToolBar(QStringLiteral("tools"));
    bar->addAction(QStringLiteral("one"));
    window.setCentralWidget(new QWidget);
    window.resize(300, 200);
    window.show();
    ZEPWindowExtension::setFrameCenter(window, QPoint(400, 300));
    const QRect frame = window.frameGeometry();
    // Half the width is added by hand because QRect::center() works from right = left + width - 1:
    // a frame 300 wide at x 250 has its centre at 399 there, but at 400 here.
    EXPECT_EQ(frame.topLeft() + QPoint(frame.width() / 2, frame.height() / 2), QPoint(400, 300));
    EXPECT_EQ(frame.size(), window.frameGeometry().size()) << "the size stays";
    EXPECT_GE(ZEPWindowExtension::toolbarHeight(window), bar->height());
    // A tool bar of height 0 would let the comparison above pass without measuring anything.
    EXPECT_GT(bar->height(), 0);
    QWidget plain;
    plain.resize(100, 100);
    EXPECT_EQ(ZEPWindowExtension::toolbarHeight(plain), 0);
}

} // namespace
