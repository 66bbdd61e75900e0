/*
 * Launches the application over a private defaults file and checks what its user reads: menu
 * titles and shortcuts, the about box, and the titles, colours and pop-up entries of the settings
 * popovers. Menu texts are taken from a recorded drawing, the rest from the live widgets. Window
 * companions are installed before the launch, so that the restored meters get windows; the popover
 * tests reach a meter's title bar through them, click its button and inspect what opens. The
 * application object is shared by the tests, so each one takes down its delegate and undoes the
 * settings it changed.
 */
#include "application/ApplicationDelegate.h"
#include "foundation/observation/ZEPUserDefaults.h"
#include "meters/model/Meter.h"
#include "meters/settings/Ballistic.h"
#include "meters/settings/Bundle.h"
#include "meters/settings/Gradient.h"
#include "meters/window/MeterWindow.h"
#include "meters/window/MeterWindowCompanions.h"
#include "meters/window/MeterWindowTitlebar.h"
#include "meters/window/MeterWindowTitlebarButton.h"
#include "support/EventLoopWait.h"
#include "ui/application/ZEPApplication.h"
#include "ui/commands/ZEPCommand.h"
#include "ui/controls/ZEPPopover.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A paint device that keeps the texts drawn on it and nothing else: what
// a widget shows as text, exactly as its style drew it (cut or not).
class TextRecorder : public QPaintDevice
{
public:
    QPaintEngine *paintEngine() const override { return &engine_; }
    const QStringList &texts() const { return engine_.texts; }

protected:
    // Describes a surface of 4000 by 4000 pixels, so that a menu is not clipped by the device
    // itself. At 96 dots per inch that is about 1058 mm, which the rounded 1000 mm agrees with
    // closely enough for text layout.
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
        case PdmHeight:
            return 4000;
        case PdmWidthMM:
        case PdmHeightMM:
            return 1000;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDepth:
            return 32;
        case PdmNumColors:
            return 0x7fffffff;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            // Qt divides this value by the same scale to get the fractional pixel ratio, so the
            // result is 1.0, in step with the whole-number ratio above. Falling through to 0 would
            // give the painter a ratio of zero.
            return int(QPaintDevice::devicePixelRatioFScale());
        }
        return 0;
    }

private:
    class Engine : public QPaintEngine
    {
    public:
        // Claiming all features tells QPainter that nothing needs emulating, so text arrives as
        // text items and not as outlines, which could not be read back.
        Engine() : QPaintEngine(AllFeatures) {}
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState &) override {}
        void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
        // A title the style had to shorten arrives already shortened, so it no longer equals the
        // item's full title. That difference is what the menu test detects.
        void drawTextItem(const QPointF &, const QTextItem &item) override { texts.append(item.text()); }
        // The shape and image calls do nothing; for several of them the base class would otherwise
        // convert the shape and call another drawing function.
        void drawPath(const QPainterPath &) override {}
        void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
        void drawPolygon(const QPoint *, int, PolygonDrawMode) override {}
        void drawRects(const QRectF *, int) override {}
        void drawRects(const QRect *, int) override {}
        void drawLines(const QLineF *, int) override {}
        void drawLines(const QLine *, int) override {}
        void drawEllipse(const QRectF &) override {}
        void drawImage(const QRectF &, const QImage &, const QRectF &, Qt::ImageConversionFlags) override {}
        void drawTiledPixmap(const QRectF &, const QPixmap &, const QPointF &) override {}
        Type type() const override { return User; }

        QStringList texts;
    };
    // Mutable because paintEngine() is const in QPaintDevice yet has to hand out an engine that
    // can be changed, and drawing appends to its texts.
    mutable Engine engine_;
};

// The texts a menu shows, read off its drawing while it is open.
QStringList drawnTexts(QMenu &menu)
{
    // popup() returns at once, unlike exec(), so the test keeps control while the menu is open.
    // Going through a real opening also lets the items be updated and laid out before they are
    // drawn.
    menu.popup(QPoint(20, 20));
    spinMainLoopUntil([&] { return menu.isVisible(); });
    TextRecorder recorder;
    menu.render(&recorder);
    menu.hide();
    return recorder.texts();
}

// Delivers the events straight to the widget, so the press is handled before this returns and
// needs neither keyboard focus nor a real pointer position.
void click(QWidget *widget)
{
    const QPoint point(widget->width() / 2, widget->height() / 2);
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        // A mouse event carries the buttons held after it: the left one after the press, none
        // after the release.
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
        QMouseEvent event(type, point, widget->mapToGlobal(point), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    }
}

// The relative luminance contrast of two colours (1 to 21).
double contrast(const QColor &a, const QColor &b)
{
    const auto luminance = [](const QColor &colour) {
        // Undoes the sRGB encoding of a component from 0 to 1, with a straight line near black and
        // a power curve above it, because luminance is a weighted sum of linear light.
        const auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
    };
    // The added 0.05 keeps the divisor above zero. White on black gives (1 + 0.05) / (0 + 0.05) =
    // 21, and two equal colours give 1; taking the larger over the smaller makes the order of the
    // arguments irrelevant.
    const double la = luminance(a) + 0.05;
    const double lb = luminance(b) + 0.05;
    return std::max(la, lb) / std::min(la, lb);
}

// The program as it starts over private defaults with no stored meters:
// the default set's meters (level, VU, BBC/EBU, numerical) in windows, the
// main menu built from the application's command tree.
class ApplicationAppearanceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        MeterWindowCompanions::install();
        delegate = ApplicationDelegate::launch(*application, {}, defaults);
    }
    void TearDown() override
    {
        // The delegate goes first, while the application it uses is whole. Then the companions'
        // factory is removed, so later tests do not get windows unasked, objects waiting for
        // deleteLater() are destroyed, and calls still queued for the application are dropped
        // before they can run in another test.
        delegate.reset();
        MeterCompanions::setFactory(nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::removePostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
    }

    // Gives null when no command has the identifier; callers assert on the result before they use
    // it.
    static ZEPCommand *command(const QString &identifier)
    {
        for (ZEPCommand *command : ZEPApplication::sharedApplication()->commands())
            if (command->identifier() == identifier)
                return command;
        return nullptr;
    }

    static MeterWindowTitlebar &titlebar(const Meter &meter)
    {
        // Neither the cast nor the window is checked: the meter must have been made after
        // MeterWindowCompanions::install(), as those of the fixture's launch are.
        return *dynamic_cast<MeterWindowCompanions *>(meter.companions())->window()->titlebar();
    }

    ZEPApplication *application = ZEPApplication::sharedApplication();
    // The member order matters: the defaults take their path from the folder, and destruction in
    // reverse order removes the folder only after the defaults are gone.
    QTemporaryDir folder;
    ZEPUserDefaults defaults{folder.filePath(QStringLiteral("defaults.plist"))};
    std::unique_ptr<ApplicationDelegate> delegate;
};

} // namespace

// Every item shows its whole title, and its shortcut beside it; the items
// carry no Qt shortcut of their own.
TEST_F(ApplicationAppearanceTest, MenusShowWholeTitlesAndTheirShortcuts)
{
    ASSERT_NE(application->mainMenu(), nullptr);
    int items = 0;
    // A std::function, because the lambda calls itself for submenus and so needs a name it can
    // capture.
    const std::function<void(QMenu &)> check = [&](QMenu &menu) {
        // Drawn before the items' texts are read, so a title that changes as the menu opens is
        // compared in its new wording.
        const QStringList drawn = drawnTexts(menu);
        for (QAction *item : menu.actions()) {
            if (item->isSeparator() || !item->isVisible())
                continue;
            // An item's text is its title, then a tab and the shortcut when it has one. The menu
            // draws the two separately, so each part is looked for as an entry of its own; without
            // a tab there is just one part.
            const QStringList parts = item->text().split(QLatin1Char('\t'));
            EXPECT_TRUE(drawn.contains(parts.front())) << "cut: " << parts.front().toStdString() << " drawn as "
                                                       << drawn.join(QLatin1String(" | ")).toStdString();
            if (parts.size() > 1) {
                EXPECT_TRUE(drawn.contains(parts.back())) << parts.back().toStdString();
            }
            EXPECT_TRUE(item->shortcut().isEmpty()) << parts.front().toStdString();
            ++items;
            if (QMenu *submenu = item->menu())
                check(*submenu);
        }
    };
    for (QAction *top : application->mainMenu()->actions()) {
        if (QMenu *menu = top->menu())
            check(*menu);
    }
    // Keeps the test from passing on empty menus, where the loops above would check nothing.
    EXPECT_GT(items, 30);
}

// Linux desktops write shortcuts as "Ctrl+Shift+S": Ctrl for command,
// Alt for option, Meta for control. The stored form stays.
TEST_F(ApplicationAppearanceTest, MenuItemsShowTheDesktopsShortcutText)
{
    const struct
    {
        const char *command;
        const char *shortcut;
        quint64 storedModifiers;
    } cases[] = {
        {"fileMenu_saveSetAs", "Ctrl+Shift+S", ZEPCommand::CommandKeyMask | ZEPCommand::ShiftKeyMask},
        {"metersMenu_clearAll", "Ctrl+K", ZEPCommand::CommandKeyMask},
        {"metersMenu_pauseAll", "Ctrl+Alt+P", ZEPCommand::CommandKeyMask | ZEPCommand::OptionKeyMask},
        {"windowMenu_toggleFullScreen", "Meta+Ctrl+F", ZEPCommand::CommandKeyMask | ZEPCommand::ControlKeyMask},
        {"playerMenu_togglePlayback", "Alt+Space", ZEPCommand::OptionKeyMask},
        {"playerMenu_next", "Ctrl+Right", ZEPCommand::CommandKeyMask},
        {"applicationMenu_preferences", "Ctrl+,", ZEPCommand::CommandKeyMask},
    };
    for (const auto &c : cases) {
        ZEPCommand *entry = command(QLatin1String(c.command));
        ASSERT_NE(entry, nullptr) << c.command;
        ASSERT_NE(entry->menuItem(), nullptr) << c.command;
        // Takes everything after the first tab. An item without a shortcut gives an empty string
        // and fails here.
        EXPECT_EQ(entry->menuItem()->text().section(QLatin1Char('\t'), 1), QLatin1String(c.shortcut)) << c.command;
        // The display text is translated but the stored mask is not: "Ctrl+K" on screen is still
        // CommandKeyMask in the command, not a control key.
        EXPECT_EQ(entry->keyEquivalentModifiers(), c.storedModifiers) << c.command;
    }
}

TEST_F(ApplicationAppearanceTest, AboutBoxNamesVersionLicenceAndFramework)
{
    // The version belongs to the whole process, so it is kept here and put back once the box has
    // closed. The made-up 9.8.7 shows that the box reads the current value.
    const QString version = QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationVersion(QStringLiteral("9.8.7"));
    application->setLicense(QStringLiteral("GPL-3.0-or-later"));
    ZEPCommand *about = command(QStringLiteral("applicationMenu_about"));
    ASSERT_TRUE(about && about->menuItem());

    QString shown;
    // The about box is modal and runs its own event loop inside trigger(), so the test cannot act
    // after that call. This timer fires within that loop, copies the text and accepts the box,
    // which lets trigger() return.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            shown = box->text();
            box->accept();
        }
    });
    poll.start(10);
    about->menuItem()->trigger();
    poll.stop();
    QCoreApplication::setApplicationVersion(version);
    application->setLicense(QString());

    const QStringList lines = shown.split(QLatin1Char('\n'));
    // If no box appeared, the text is still empty and splits into one line, so the test ends here
    // before it indexes the others.
    ASSERT_EQ(lines.size(), 3) << shown.toStdString();
    EXPECT_EQ(lines[0], QCoreApplication::applicationName() + QStringLiteral(" version 9.8.7"));
    EXPECT_EQ(lines[1], QStringLiteral("Licence: GPL-3.0-or-later"));
    EXPECT_EQ(lines[2], QStringLiteral("ZEPCore version ") + ZEPApplication::frameworkVersion());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+$"))
                    .match(ZEPApplication::frameworkVersion())
                    .hasMatch());
}

// The settings popover, opened by its button in the title bar, carries
// the meter's name and the application's dark palette, whose texts read
// well on its window, fields and buttons.
TEST_F(ApplicationAppearanceTest, SettingsPopoverIsTitledWithTheMeterAndDark)
{
    ASSERT_FALSE(delegate->meters().empty());
    Meter &meter = *delegate->meters().front();
    MeterWindowTitlebar &bar = titlebar(meter);
    click(bar.popoverButton());
    ZEPPopover *popover = bar.popover();
    ASSERT_TRUE(popover);
    EXPECT_TRUE(popover->isVisible());
    EXPECT_EQ(popover->windowTitle(), meter.name());
    // Renamed while the popover is open: the title has to follow the meter, not just be set at
    // opening.
    meter.setName(QStringLiteral("Drums"));
    EXPECT_EQ(popover->windowTitle(), QStringLiteral("Drums"));

    const QPalette palette = popover->palette();
    // Lightness runs from 0 to 255, so the window has to lie in the darkest quarter.
    EXPECT_LT(palette.color(QPalette::Window).lightness(), 64) << "dark like the meters";
    const struct
    {
        QPalette::ColorGroup group;
        QPalette::ColorRole text;
        QPalette::ColorRole background;
        // The smallest contrast() result accepted for the pair: 7 for ordinary active text, 4.5
        // for highlighted text and 3 for disabled text, which may be fainter but must stay
        // legible.
        double least;
    } pairs[] = {
        {QPalette::Active, QPalette::WindowText, QPalette::Window, 7},
        {QPalette::Active, QPalette::Text, QPalette::Base, 7},
        {QPalette::Active, QPalette::ButtonText, QPalette::Button, 7},
        {QPalette::Active, QPalette::HighlightedText, QPalette::Highlight, 4.5},
        {QPalette::Active, QPalette::ToolTipText, QPalette::ToolTipBase, 7},
        {QPalette::Disabled, QPalette::WindowText, QPalette::Window, 3},
        {QPalette::Disabled, QPalette::Text, QPalette::Base, 3},
    };
    for (const auto &p : pairs)
        EXPECT_GE(contrast(palette.color(p.group, p.text), palette.color(p.group, p.background)), p.least)
            << p.group << " " << p.text << " on " << p.background;
    bar.closePopover();
}

// Every pop-up of every meter kind's settings popover titles its items:
// identifiers are what is stored, never what is read.
TEST_F(ApplicationAppearanceTest, SettingsPopUpsShowTitlesNotIdentifiers)
{
    // Titles that are the identifier itself.
    const QStringList sameAsIdentifier{"VU", "K20", "K14", "K12", "ms", "ft", "m"};
    QStringList kinds;
    int items = 0;
    for (const auto &meter : delegate->meters()) {
        kinds.append(meter->className());
        MeterWindowTitlebar &bar = titlebar(*meter);
        click(bar.popoverButton());
        ASSERT_TRUE(bar.popover()) << meter->className().toStdString();
        // findChildren() searches the whole tree below the popover, so pop-ups nested in its
        // groups or pages are included.
        for (const QComboBox *popup : bar.popover()->findChildren<QComboBox *>()) {
            for (int i = 0; i < popup->count(); ++i) {
                // The item's data is either a shared settings object or a plain string. Asking a
                // QVariant for a type it does not hold gives a null pointer here, so each failed
                // attempt falls through to the next kind.
                const QVariant object = popup->itemData(i);
                QString identifier;
                if (auto ballistic = object.value<std::shared_ptr<Ballistic>>())
                    identifier = ballistic->identifier();
                else if (auto gradient = object.value<std::shared_ptr<Gradient>>())
                    identifier = gradient->identifier();
                else if (auto bundle = object.value<std::shared_ptr<Bundle>>())
                    identifier = bundle->identifier();
                else if (object.typeId() == QMetaType::QString)
                    identifier = object.toString();
                // Items without an identifier, and those whose proper title equals it, prove
                // nothing and are left out of the count as well.
                if (identifier.isEmpty() || sameAsIdentifier.contains(identifier))
                    continue;
                ++items;
                EXPECT_NE(popup->itemText(i), identifier) << meter->className().toStdString();
            }
        }
        bar.closePopover();
    }
    // Pins which meter kinds were visited, in the order of the restored set; a kind that failed to
    // load would otherwise go unchecked in silence.
    EXPECT_EQ(kinds, (QStringList{"LevelMeter", "VUMeter", "BBCMeter", "NumericalMeter", "LUMeter", "LissajousMeter",
                                  "SpectrographMeter"}));
    EXPECT_GT(items, 50);
}

// The factory ballistics and gradients read as names in their pop-ups.
TEST_F(ApplicationAppearanceTest, FactoryBallisticsAndGradientsHaveTitles)
{
    const std::pair<const char *, const char *> titles[] = {
        {"digital", "Digital Peak"},     {"BBCEBU", "BBC/EBU PPM"},    {"DIN", "DIN PPM"},
        {"nordic", "Nordic PPM"},        {"none", "Instant"},          {"default", "Standard"},
        {"optoPeakTight", "Tight Peak"}, {"excitement", "Excitement"}, {"green", "Green"},
    };
    Meter &meter = *delegate->meters().front();
    MeterWindowTitlebar &bar = titlebar(meter);
    click(bar.popoverButton());
    ASSERT_TRUE(bar.popover());
    // Gathers the titles of all pop-ups by identifier; a repeated identifier keeps the title seen
    // last. One that no pop-up offers looks up as an empty string, so it fails the comparison
    // below.
    QHash<QString, QString> shown;
    for (const QComboBox *popup : bar.popover()->findChildren<QComboBox *>()) {
        for (int i = 0; i < popup->count(); ++i) {
            const QVariant object = popup->itemData(i);
            if (auto ballistic = object.value<std::shared_ptr<Ballistic>>())
                shown.insert(ballistic->identifier(), popup->itemText(i));
            else if (auto gradient = object.value<std::shared_ptr<Gradient>>())
                shown.insert(gradient->identifier(), popup->itemText(i));
        }
    }
    for (const auto &[identifier, title] : titles)
        EXPECT_EQ(shown.value(QLatin1String(identifier)), QLatin1String(title)) << identifier;
    bar.closePopover();
}
