/*
 * Drives the meter assistant by clicking its buttons, from the first page through one page per
 * meter class to the last, where Create makes a meter for each cart entry. One group of tests
 * gives the assistant a small folder of presets and a host that just collects the meters; the
 * other opens it from the program's menu and looks at the real meter list and windows. Resource
 * root and error presenter are shared by the whole process, so the tests that change them set them
 * back. A last test compares the built-in class list with the preset folders.
 */
#include "assistant/MeterAssistant.h"
#include "assistant/MeterAssistantContentBox.h"
#include "assistant/MeterAssistantPointerView.h"
#include "foundation/archives/ZEPPropertyList.h"
#include "foundation/system/ZEPError.h"
#include "foundation/text/ZEPLocalizedString.h"
#include "meters/model/Meter.h"
#include "meters/window/MeterPopoverController.h"
#include "meters/window/MeterWindow.h"
#include "meters/window/MeterWindowCompanions.h"
#include "support/EventLoopWait.h"
#include "support/NewMeterWindowFixture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Opens an assistant on three classes: two with one preset each and one with none. Meters it makes
// go to made and error codes to alerts, so nothing is added to the program's own list and no alert
// is shown.
class MeterAssistantTests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString root = folder.path();
        // The order of this list is the order of the pages: LevelMeter is page 1, VUMeter page 2
        // and NumericalMeter page 3.
        ASSERT_TRUE(ZEPPropertyList::writeFile(
            QStringList{QStringLiteral("LevelMeter"), QStringLiteral("VUMeter"), QStringLiteral("NumericalMeter")},
            root + QStringLiteral("/MeterAssistantList.plist"), ZEPPropertyList::Format::XML));
        for (const char *meterClass : {"LevelMeter", "VUMeter"}) {
            const QString presets = QString::fromLatin1(meterClass) + QStringLiteral(" Presets");
            QDir(root).mkpath(presets);
            ASSERT_TRUE(QFile::copy(QStringLiteral(":/app/") + presets + QStringLiteral("/default.plist"),
                                    root + QLatin1Char('/') + presets + QStringLiteral("/default.plist")));
        }
        QDir(root).mkpath(QStringLiteral("NumericalMeter Presets")); // none
        // Set before the assistant is made, so that it finds the list and presets of the temporary
        // folder.
        MeterPopoverController::setResourceRoot(root);
        assistant = std::make_unique<MeterAssistant>();
        // The first member, which would receive the logged events, stays empty; the second is
        // called with each finished meter.
        assistant->setHost({{}, [this](const std::shared_ptr<Meter> &meter) { made.push_back(meter); }});
        ZEPError::setPresenter([this](const ZEPErrorRef &error) { alerts << error->code(); });
        assistant->open();
    }

    void TearDown() override
    {
        // The presenter captures this fixture and the root names its folder; neither may be used
        // after the test has ended.
        ZEPError::setPresenter(nullptr);
        MeterPopoverController::setResourceRoot(QStringLiteral(":/app"));
    }

    template <typename Widget>
    Widget *find(const char *name) const
    {
        // Looks a child up by object name and type, and gives null when either does not match.
        return assistant->findChild<Widget *>(QString::fromLatin1(name));
    }
    // A real click, so a disabled button does not react, just as for the user.
    void press(const char *button) { QTest::mouseClick(find<QPushButton>(button), Qt::LeftButton); }
    QString cartText() const { return find<QLabel>("cartText")->text(); }

    // Declared before the assistant and so destroyed after it: the preset files are there as long
    // as the assistant is.
    QTemporaryDir folder;
    std::unique_ptr<MeterAssistant> assistant;
    std::vector<std::shared_ptr<Meter>> made;
    QList<qint64> alerts;
};

TEST_F(MeterAssistantTests, WalksItsPagesWithBackDisabledOnlyOnTheFirst)
{
    // The three listed classes, with an opening page before them and a completion page after them.
    ASSERT_EQ(assistant->numberOfPages(), 5U);
    auto *back = find<QPushButton>("goBackButton");
    auto *goOn = find<QPushButton>("continueButton");
    // Three tabs serve the five pages: 0 for the opening, 1 for every preset page, 2 for the
    // completion. On the preset pages the cursor moves on while the tab stays.
    auto *tabs = find<QStackedWidget>("contentTabView");
    EXPECT_FALSE(back->isEnabled());
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_TRUE(find<QLabel>("cartText")->isHidden());
    for (quint64 page = 1; page < 4; ++page) {
        press("continueButton");
        EXPECT_EQ(assistant->pageCursor(), page);
        EXPECT_TRUE(back->isEnabled());
        EXPECT_EQ(tabs->currentIndex(), 1);
        EXPECT_EQ(goOn->text(), QStringLiteral("Continue"));
        EXPECT_FALSE(find<QLabel>("cartText")->isHidden());
    }
    // The loop ended on page 3, the class whose presets folder is empty.
    EXPECT_EQ(find<QLabel>("titleText")->text(), QStringLiteral("Numbers"));
    // An empty presets folder: no rows, and Add does nothing.
    EXPECT_EQ(find<QListWidget>("presetTable")->count(), 0);
    press("addButton");
    EXPECT_TRUE(assistant->meterCart().empty());

    press("continueButton");
    EXPECT_EQ(tabs->currentIndex(), 2);
    EXPECT_EQ(find<QLabel>("titleText")->text(), QStringLiteral("Meter selection complete"));
    EXPECT_EQ(goOn->text(), QStringLiteral("Create"));
    EXPECT_FALSE(goOn->isEnabled()); // the cart is empty
}

// The preset page's pointer is a triangle from the left edge's middle to
// the right corners; the details stand in a translucent white box with
// rounded corners.
TEST_F(MeterAssistantTests, PresetPageDrawsItsPointerAndContentBox)
{
    press("continueButton");
    auto *pointer = find<MeterAssistantPointerView>("presetPointer");
    auto *box = find<MeterAssistantContentBox>("presetContentBox");
    ASSERT_TRUE(pointer && box);
    // A fixed size makes the points below computable. At 12 x 40 the tip is at (0, 20), and at x =
    // 1.5, the middle of column 1, the triangle reaches 20 * 1.5 / 12 = 2.5 above and below it.
    // Row 20 is therefore inside, rows 2 and 37 far outside.
    pointer->resize(12, 40);
    // Drawn alone, without the window's background.
    const auto drawn = [](QWidget *view) {
        // The image needs an alpha channel and a transparent start, so that alpha shows what the
        // view itself has painted.
        QImage image(view->size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        // The empty flags replace the default ones, which would also paint the window background
        // and the children.
        view->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
        return image;
    };
    const QImage triangle = drawn(pointer);
    const QColor fill = MeterAssistantPointerView::fillColor();
    EXPECT_EQ(triangle.pixelColor(10, 20).rgb(), fill.rgb()) << "inside, near the right edge";
    EXPECT_EQ(triangle.pixelColor(1, 20).alpha(), 255) << "at the tip";
    EXPECT_EQ(triangle.pixelColor(1, 2).alpha(), 0) << "above the tip's slope";
    EXPECT_EQ(triangle.pixelColor(1, 37).alpha(), 0) << "below it";

    box->resize(40, 30);
    const QImage image = drawn(box);
    // White at 70 % inside; the rounded corner leaves the very corner
    // nearly bare.
    EXPECT_EQ(image.pixelColor(20, 15).red(), 255);
    // An alpha of 0.7 is 178.5 of 255 and has to be rounded in eight bits, hence the tolerance.
    EXPECT_NEAR(image.pixelColor(20, 15).alphaF(), 0.7, 0.01);
    EXPECT_LT(image.pixelColor(0, 0).alphaF(), 0.3);
}

// The preset's description is dark on its light card, whatever colour the
// application's style gives text.
TEST_F(MeterAssistantTests, ThePresetDescriptionReadsOnItsCard)
{
    press("continueButton");
    auto *description = find<QLabel>("presetDescriptionText");
    // The first preset is selected as soon as its page opens, so there is a text without a click.
    ASSERT_FALSE(description->text().isEmpty());
    // Until the label is laid out its area may be empty and there would be nothing to measure.
    ASSERT_TRUE(spinMainLoopUntil([&] { return description->isVisible() && description->width() > 0; }));
    // Grabs the whole window, so that the label is seen over the card it really stands on.
    const QImage shown = assistant->grab().toImage();
    const QRect area(description->mapTo(assistant.get(), QPoint()), description->size());
    // The two start at the wrong ends on purpose: if no pixel were read, the difference would be
    // -255 and the test would fail.
    int darkest = 255;
    int lightest = 0;
    // The grab is in device pixels, the label's area in logical ones. At a ratio of 2, a label
    // starting at x = 10 starts at pixel 20.
    const qreal ratio = shown.devicePixelRatio();
    for (int y = int(area.top() * ratio); y < int(area.bottom() * ratio); ++y)
        for (int x = int(area.left() * ratio); x < int(area.right() * ratio); ++x) {
            const int lightness = shown.pixelColor(x, y).lightness();
            darkest = std::min(darkest, lightness);
            lightest = std::max(lightest, lightness);
        }
    // Text and card must differ in lightness, so one colour close to the other fails whichever of
    // them changed.
    EXPECT_GT(lightest - darkest, 120) << "text from " << darkest << " on a card of " << lightest;
}

TEST_F(MeterAssistantTests, TheCartCountsItsEntriesAndKeepsThemAcrossPages)
{
    press("continueButton");
    EXPECT_EQ(cartText(), ZEPLocalizedString(QStringLiteral("MeterAssistant_cart_none")));
    // The key is put together from the meter class and the preset's file name, here LevelMeter and
    // default.
    EXPECT_EQ(find<QLabel>("presetDescriptionText")->text(),
              ZEPLocalizedString(QStringLiteral("MeterAssistant_LevelMeter_default_description")));
    press("addButton");
    EXPECT_EQ(cartText(), ZEPLocalizedString(QStringLiteral("MeterAssistant_cart_single")));
    press("addButton");
    EXPECT_EQ(cartText(), QStringLiteral("2 meters selected"));
    ASSERT_EQ(assistant->meterCart().size(), 2U);
    // An entry's name joins the short title of the class and the preset's translated name.
    EXPECT_EQ(assistant->meterCart()[0].name,
              QStringLiteral("Level : ") + ZEPLocalizedString(QStringLiteral("LevelMeter_preset_default")));

    // To the completion page and back: the cart stays.
    press("continueButton");
    press("continueButton");
    press("continueButton");
    // On the last page this button is Create, enabled now because the cart has entries.
    EXPECT_TRUE(find<QPushButton>("continueButton")->isEnabled());
    press("goBackButton");
    EXPECT_EQ(assistant->meterCart().size(), 2U);

    // The remove buttons inside the cart rows.
    auto *cart = find<QListWidget>("cartTable");
    ASSERT_EQ(cart->count(), 2);
    // Takes the top row each time, as the rows below move up after a removal; the count goes from
    // 2 to 1 and then to 0.
    for (int left = 1; left >= 0; --left) {
        QTest::mouseClick(cart->itemWidget(cart->item(0))->findChild<QPushButton *>(QStringLiteral("removeButton")),
                          Qt::LeftButton);
        EXPECT_EQ(cart->count(), left);
    }
    EXPECT_EQ(cartText(), ZEPLocalizedString(QStringLiteral("MeterAssistant_cart_none")));
}

// Page 1 puts two level meters in the cart and page 2 a VU meter; the next two clicks pass page 3
// and reach the last page.
TEST_F(MeterAssistantTests, CreatesOneMeterPerEntryInCartOrderAndCloses)
{
    press("continueButton");
    press("addButton");
    press("addButton"); // the same preset twice: two meters
    press("continueButton");
    press("addButton");
    press("continueButton");
    press("continueButton");
    // The last page names what Create will make.
    const QString level = QStringLiteral("Level : ") + ZEPLocalizedString(QStringLiteral("LevelMeter_preset_default"));
    const QString vu = QStringLiteral("VU : ") + ZEPLocalizedString(QStringLiteral("VUMeter_preset_default"));
    EXPECT_EQ(find<QLabel>("completionList")->text(),
              QStringList({"\u2022 " + level, "\u2022 " + level, "\u2022 " + vu}).join('\n'));
    press("continueButton");
    ASSERT_EQ(made.size(), 3U);
    EXPECT_EQ(made[0]->className(), QStringLiteral("LevelMeter"));
    EXPECT_EQ(made[1]->className(), QStringLiteral("LevelMeter"));
    EXPECT_EQ(made[2]->className(), QStringLiteral("VUMeter"));
    // Two entries of one preset must give two objects, not one meter listed twice.
    EXPECT_NE(made[0], made[1]);
    EXPECT_FALSE(assistant->isVisible());
}

TEST_F(MeterAssistantTests, AFaultyPresetStopsTheCreationThereWithAnAlert)
{
    // Two more files join the VU presets: one that cannot be parsed, and one that parses but names
    // a class that does not exist.
    const QString presets = folder.filePath(QStringLiteral("VUMeter Presets/"));
    QFile broken(presets + QStringLiteral("broken.plist"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("no property list");
    broken.close();
    ASSERT_TRUE(ZEPPropertyList::writeFile(QVariantMap{{QStringLiteral("class"), QStringLiteral("NoSuchMeter")}},
                                           presets + QStringLiteral("unknown.plist"), ZEPPropertyList::Format::XML));
    press("continueButton");
    press("addButton"); // a level meter
    press("continueButton");
    // The preset pages share this table, so the pointer still holds after going on and after
    // reopening.
    auto *table = find<QListWidget>("presetTable");
    // The rows follow the file names in alphabetical order, and the row numbers used below depend
    // on that.
    ASSERT_EQ(table->count(), 3); // broken, default, unknown
    table->setCurrentRow(0);
    press("addButton"); // broken
    table->setCurrentRow(1);
    press("addButton"); // never reached
    // From page 2, two clicks lead over page 3 to the last page, and the third is Create.
    press("continueButton");
    press("continueButton");
    press("continueButton");
    // Lets the waiting events run first, so that an alert posted late is counted too.
    ASSERT_TRUE(waitForPostedEvents());
    // The cart held level, broken, default. The level meter was made before the fault and stays,
    // the default VU meter after it is not made, and the assistant remains open.
    EXPECT_EQ(made.size(), 1U);
    EXPECT_EQ(alerts.size(), 1);
    EXPECT_TRUE(assistant->isVisible());

    // An unknown class stops without a message.
    assistant->open();
    // The results of the first attempt are dropped, so that the checks below see the second alone.
    made.clear();
    alerts.clear();
    press("continueButton");
    press("continueButton");
    table->setCurrentRow(2);
    press("addButton");
    press("continueButton");
    press("continueButton");
    press("continueButton");
    ASSERT_TRUE(waitForPostedEvents());
    // The level meter of the first attempt is not made again, which shows that reopening has
    // emptied the cart.
    EXPECT_TRUE(made.empty());
    EXPECT_TRUE(alerts.isEmpty());
}

// The user's whole path: Meters > Meter Assistant…, a preset of the first
// and of the second page added, on to the end, Create. The meters are in
// the meters list with their windows on screen, whether the presets are the
// program's own resources or files in a folder.
using MeterAssistantFromTheMenu = NewMeterWindowFixture;

TEST_F(MeterAssistantFromTheMenu, CreatesTheChosenMetersInTheMetersListAndOnScreen)
{
    // A folder laid out like the built-in resources, with the presets of the two classes the test
    // adds.
    QTemporaryDir userPresets;
    for (const char *meterClass : {"LevelMeter", "VUMeter"}) {
        const QString presets = QString::fromLatin1(meterClass) + QStringLiteral(" Presets");
        QDir(userPresets.path()).mkpath(presets);
        ASSERT_TRUE(QFile::copy(QStringLiteral(":/app/") + presets + QStringLiteral("/default.plist"),
                                userPresets.filePath(presets + QStringLiteral("/default.plist"))));
    }
    ASSERT_TRUE(QFile::copy(QStringLiteral(":/app/MeterAssistantList.plist"),
                            userPresets.filePath(QStringLiteral("MeterAssistantList.plist"))));
    QList<qint64> alerts;
    // The presenter refers to a local list, so it is removed at the end, before that list goes.
    ZEPError::setPresenter([&alerts](const ZEPErrorRef &error) { alerts << error->code(); });
    const struct
    {
        const char *why;
        QString root;
    } sources[] = {{"built-in presets", QStringLiteral(":/app")}, {"presets in a folder", userPresets.path()}};
    for (const auto &source : sources) {
        MeterPopoverController::setResourceRoot(source.root);
        // The second source runs with the meters of the first still in the list, so counts and
        // positions are taken from here.
        const quint64 before = delegate->countOfMeters();
        QAction *item = menuItem(QStringLiteral("openMeterAssistant:"), QString());
        ASSERT_NE(item, nullptr);
        item->trigger();
        MeterAssistant *assistant = MeterAssistant::window();
        ASSERT_NE(assistant, nullptr);
        ASSERT_TRUE(assistant->isVisible());
        const auto press = [assistant](const char *name) {
            QTest::mouseClick(assistant->findChild<QPushButton *>(QString::fromLatin1(name)), Qt::LeftButton);
        };
        press("continueButton");
        // Without a preset on this page Add would do nothing, and the failure would show up much
        // later.
        ASSERT_EQ(assistant->meterPresetURLs().isEmpty(), false) << source.why;
        press("addButton");
        press("continueButton");
        press("addButton");
        // Stops on the last page however long the list is; with five pages it ends at cursor 4.
        while (assistant->pageCursor() + 1 < assistant->numberOfPages())
            press("continueButton");
        press("continueButton"); // Create
        ASSERT_TRUE(waitForPostedEvents());
        EXPECT_TRUE(alerts.isEmpty()) << source.why;
        EXPECT_FALSE(assistant->isVisible()) << source.why;
        ASSERT_EQ(delegate->countOfMeters(), before + 2) << source.why;
        const QStringList classes{assistant->meterList().at(0), assistant->meterList().at(1)};
        for (int i = 0; i < 2; ++i) {
            // New meters are appended in cart order, so the two stand at before and before + 1.
            const std::shared_ptr<Meter> &meter = delegate->meters()[std::size_t(before) + std::size_t(i)];
            EXPECT_EQ(meter->className(), classes[i]) << source.why;
            MeterWindow *window = dynamic_cast<MeterWindowCompanions *>(meter->companions())->window();
            ASSERT_NE(window, nullptr) << source.why;
            EXPECT_TRUE(window->isVisible()) << source.why;
        }
    }
    // The folder is deleted when the test returns, and later tests look for presets under the same
    // shared root.
    MeterPopoverController::setResourceRoot(QStringLiteral(":/app"));
    ZEPError::setPresenter(nullptr);
}

// Cancel, or Escape, closes the assistant on a preset page and on the
// last one, its cart full, without making a meter; the next opening starts
// afresh.
TEST_F(MeterAssistantFromTheMenu, CancelAndEscapeCloseItWithoutMakingMeters)
{
    QAction *item = menuItem(QStringLiteral("openMeterAssistant:"), QString());
    ASSERT_NE(item, nullptr);
    const struct
    {
        const char *how;
        // Takes the assistant as an argument, because the window is fetched anew in each run.
        std::function<void(MeterAssistant &)> cancel;
    } ways[] = {
        {"Cancel",
         [](MeterAssistant &assistant) {
             QTest::mouseClick(assistant.findChild<QPushButton *>(QStringLiteral("cancelButton")), Qt::LeftButton);
         }},
        {"Escape", [](MeterAssistant &assistant) { QTest::keyClick(assistant.windowHandle(), Qt::Key_Escape); }},
    };
    // Two ways of closing on two pages make four runs, each opening the assistant from the menu.
    for (const auto &way : ways) {
        for (const bool onTheLastPage : {false, true}) {
            SCOPED_TRACE(std::string(way.how) + (onTheLastPage ? " on the last page" : " on a preset page"));
            item->trigger();
            MeterAssistant *assistant = MeterAssistant::window();
            ASSERT_NE(assistant, nullptr);
            // Escape is sent to the native window and passed on from there to the widget with the
            // focus, so the window has to be active first.
            ASSERT_TRUE(spinMainLoopUntil([assistant] { return QApplication::activeWindow() == assistant; }));
            const auto press = [assistant](const char *name) {
                QTest::mouseClick(assistant->findChild<QPushButton *>(QString::fromLatin1(name)), Qt::LeftButton);
            };
            press("continueButton");
            press("addButton");
            // On a preset page the condition is false from the start and the cursor stays at 1.
            while (onTheLastPage && assistant->pageCursor() + 1 < assistant->numberOfPages())
                press("continueButton");
            // Makes sure there is something to lose: with an empty cart, closing could make no
            // meter anyway.
            ASSERT_EQ(assistant->meterCart().size(), 1U);
            way.cancel(*assistant);
            ASSERT_TRUE(waitForPostedEvents());
            EXPECT_FALSE(assistant->isVisible());
            EXPECT_EQ(delegate->countOfMeters(), 0U);
            // Opens it again to see that neither the page nor the cart has survived the
            // cancelling.
            item->trigger();
            EXPECT_EQ(assistant->pageCursor(), 0U);
            EXPECT_TRUE(assistant->meterCart().empty());
            // Leaves it closed, so that the next run begins with an opening too.
            assistant->close();
        }
    }
}

TEST(MeterAssistantList, NamesEveryFactoryPresetFolderOnce)
{
    const QVariant list = ZEPPropertyList::readFile(QStringLiteral(":/app/MeterAssistantList.plist"));
    QStringList classes;
    for (const QVariant &entry : list.toList())
        classes << entry.toString();
    // A folder such as "LevelMeter Presets" loses its ending below and leaves the class name,
    // LevelMeter.
    QStringList folders = QDir(QStringLiteral(":/app")).entryList({QStringLiteral("* Presets")}, QDir::Dirs);
    for (QString &name : folders)
        name.chop(QStringLiteral(" Presets").size());
    // The list is in page order and the folders in the order they are read, so both are sorted
    // first. Comparing whole lists also catches a class that is named twice.
    classes.sort();
    folders.sort();
    EXPECT_EQ(classes, folders);
    for (const QString &meterClass : classes) {
        EXPECT_FALSE(MeterPopoverController::presetURLs(meterClass).isEmpty()) << meterClass.toStdString();
        const QString title = QStringLiteral("MeterAssistant_") + meterClass + QStringLiteral("_title");
        // A title missing from the tables would come back as its own key, so a different text
        // means that it was found.
        EXPECT_NE(ZEPLocalizedString(title), title) << meterClass.toStdString();
    }
}

} // namespace
