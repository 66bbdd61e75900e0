#include "player/PlayerFixture.h"

#include "meters/level/bars/LevelMeter.h"
#include "meters/level/bars/LevelMeterTrace.h"
#include "meters/model/Meter.h"
#include "player/PlayerFooterView.h"
#include "player/PlayerHeaderView.h"
#include "player/PlayerPlaylistModel.h"
#include "player/PlayerSpeakerIcon.h"
#include "player/PlayerVolumeControl.h"
#include "player/PlayerVolumeSlider.h"
#include "support/EventLoopWait.h"

#include <QFontMetricsF>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>

#include <cmath>

namespace {

// Whether two colours differ by at most `tolerance` in each channel.
bool playerColorNear(QColor actual, QColor expected, int tolerance = 2)
{
    return std::abs(actual.red() - expected.red()) <= tolerance
           && std::abs(actual.green() - expected.green()) <= tolerance
           && std::abs(actual.blue() - expected.blue()) <= tolerance;
}

std::string playerColorName(QColor color)
{
    return color.name().toStdString();
}

// The brightest pixel of a part of an image.
QColor playerBrightest(const QImage &image, const QRect &area)
{
    QColor brightest(Qt::black);
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.lightness() > brightest.lightness())
                brightest = pixel;
        }
    return brightest;
}

} // namespace

class PlayerWindowTest : public PlayerTest
{
protected:
    void showWindow()
    {
        player->showWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window(), waitGuardMilliseconds));
    }
    // Presses the playlist button and waits until the window has its new
    // height. The X server reports the animation's steps after the fact, so
    // a late report of an earlier step can still shrink the window for a
    // moment once the animation has ended; the last report is the end.
    void togglePlaylist()
    {
        const bool showing = !window().playlistTable->isVisible();
        const int expected =
            fixedHeights() + (showing ? int(defaults.integerForKey(Player::Key::playerPlaylistHeight)) : 0);
        press(window().playlistButton);
        EXPECT_TRUE(spinMainLoopUntil([this, expected] {
            return !player->isResizingForPlaylist() && window().height() == expected;
        })) << window().height()
            << " against " << expected;
    }
    int fixedHeights() const { return window().headerHeight() + window().footerHeight(); }
};

// The first window is 640 wide and only as tall as its header and footer;
// the playlist button grows it downward by the stored playlist height and
// shrinks it again, the top edge staying where it is. With the playlist
// hidden only the width changes; shown, the playlist keeps 50 points.
TEST_F(PlayerWindowTest, PlaylistButtonGrowsAndShrinksTheWindowBelowItsTop)
{
    showWindow();
    EXPECT_EQ(window().width(), 640);
    EXPECT_EQ(window().height(), fixedHeights());
    EXPECT_FALSE(window().playlistTable->isVisible());
    const int top = window().geometry().top();

    window().resize(800, fixedHeights() + 100);
    EXPECT_EQ(window().width(), 800);
    EXPECT_EQ(window().height(), fixedHeights()) << "hidden: only the width changes";

    togglePlaylist();
    EXPECT_TRUE(defaults.boolForKey(Player::Key::playerPlaylistVisible));
    EXPECT_EQ(window().height(), fixedHeights() + 180);
    EXPECT_EQ(window().geometry().top(), top);
    EXPECT_TRUE(spinMainLoopUntil([this] { return window().playlistTable->height() == 180; }))
        << window().playlistTable->height();

    window().resize(800, fixedHeights() + 10);
    EXPECT_EQ(window().height(), fixedHeights() + 50) << "the playlist keeps 50 points";
    window().resize(800, fixedHeights() + 240);
    EXPECT_TRUE(spinMainLoopUntil([this] { return defaults.integerForKey(Player::Key::playerPlaylistHeight) == 240; }))
        << "the shown playlist's height is stored: " << defaults.integerForKey(Player::Key::playerPlaylistHeight);

    togglePlaylist();
    EXPECT_FALSE(defaults.boolForKey(Player::Key::playerPlaylistVisible));
    EXPECT_EQ(window().height(), fixedHeights());
    EXPECT_EQ(window().geometry().top(), top);
    EXPECT_FALSE(window().playlistTable->isVisible());
    EXPECT_EQ(defaults.integerForKey(Player::Key::playerPlaylistHeight), 240) << "hiding keeps the height";

    // The next window opens as this one was left, and shows the playlist
    // at the height the user gave it.
    togglePlaylist();
    player.reset();
    player.emplace(defaults, stream);
    EXPECT_EQ(window().height(), fixedHeights() + 240);
    EXPECT_EQ(window().width(), 800);
}

// The play button sits in the middle of the window unless the controls
// would then stick out on the right; they are flush with it then.
TEST_F(PlayerWindowTest, PlayButtonIsCentredUnlessTheControlsWouldStickOut)
{
    showWindow();
    const auto playCentre = [this] {
        const QPoint at = window().playButton->mapTo(&window(), QPoint(0, 0));
        return at.x() + window().playButton->width() / 2.0;
    };
    for (int width : {640, 900}) {
        window().resize(width, window().height());
        EXPECT_NEAR(playCentre(), width / 2.0, 1.0) << width;
    }
    // As narrow as the window goes: centring would push the controls out.
    const QWidget &wrapper = *window().controlsWrapper;
    const double playFromRight = wrapper.width() - (window().playButton->x() + window().playButton->width() / 2.0);
    const int narrow = std::max(window().minimumSizeHint().width(), 100);
    if (narrow / 2.0 < playFromRight) {
        window().resize(narrow, window().height());
        ASSERT_EQ(window().width(), narrow);
        EXPECT_EQ(wrapper.mapTo(&window(), QPoint(wrapper.width(), 0)).x(), narrow) << "flush with the right edge";
    } else {
        ADD_FAILURE() << "the controls fit a window of " << narrow << " points";
    }
}

// The header: a gradient from a 9 % grey at the top to 18 % at the
// bottom, rounded top corners, a black line along the bottom. The footer:
// one dark greenish grey.
TEST_F(PlayerWindowTest, HeaderAndFooterDrawTheirBackgrounds)
{
    showWindow();
    const QImage header = window().headerView->grab().toImage();
    const int h = header.height();
    const QColor nearTop = header.pixelColor(2, 4), nearBottom = header.pixelColor(2, h - 2);
    EXPECT_NEAR(nearTop.red(), 0.09 * 255 + (0.18 - 0.09) * 255 * 4.0 / h, 2.0) << playerColorName(nearTop);
    EXPECT_NEAR(nearBottom.red(), 0.18 * 255, 2.0) << playerColorName(nearBottom);
    EXPECT_EQ(header.pixelColor(2, h - 1), QColor(Qt::black));
    EXPECT_EQ(header.pixelColor(header.width() - 3, h - 1), QColor(Qt::black));
    const QColor corner = header.pixelColor(0, 0);
    EXPECT_FALSE(playerColorNear(corner, header.pixelColor(4, 0), 1)) << "the top corners are rounded off";
    EXPECT_TRUE(playerColorNear(header.pixelColor(header.width() / 2, 0), QColor::fromRgbF(0.09f, 0.09f, 0.09f)));

    const QImage footer = window().footerView->grab().toImage();
    for (const QPoint at : {QPoint(1, 1), QPoint(footer.width() - 2, footer.height() - 2)})
        EXPECT_TRUE(playerColorNear(footer.pixelColor(at), QColor::fromRgbF(0.08f, 0.09f, 0.08f), 1))
            << playerColorName(footer.pixelColor(at));
}

// A selected row lies on a blue-grey gradient, lighter at the bottom; the
// title is drawn in the warm near-white, the format in a darker grey.
TEST_F(PlayerWindowTest, PlaylistRowsDrawTheSelectionAndTheirTextColours)
{
    (void)addAndRead({song("I.wav", 0.2), song("second.wav", 0.2)});
    togglePlaylist();
    showWindow();
    QTableView &table = *window().playlistTable;
    table.selectRow(1);
    EXPECT_TRUE(spinMainLoopUntil([&] { return table.selectionModel()->isRowSelected(1); }));
    const QImage image = table.viewport()->grab().toImage();
    const QRect selected = table.visualRect(table.model()->index(1, 1));
    const QRect plain = table.visualRect(table.model()->index(0, 1));
    const int x = selected.right() - 2; // past the text
    EXPECT_TRUE(playerColorNear(image.pixelColor(x, selected.top()), QColor(0x3f, 0x56, 0x60)))
        << playerColorName(image.pixelColor(x, selected.top()));
    EXPECT_TRUE(playerColorNear(image.pixelColor(x, selected.bottom()), QColor(0x43, 0x5b, 0x65)))
        << playerColorName(image.pixelColor(x, selected.bottom()));
    EXPECT_FALSE(playerColorNear(image.pixelColor(x, plain.center().y()), QColor(0x41, 0x58, 0x62), 6))
        << "only the selected row";

    // "I.wav   WAVE": the title's strokes reach the full near-white, the
    // format word its darker grey.
    QFont title = QApplication::font();
    title.setPointSizeF(16);
    const double titleEnd = plain.left() + 6 + QFontMetricsF(title).horizontalAdvance(player->songs()[0]->title());
    const QRect titleArea(plain.left(), plain.top(), int(titleEnd) - plain.left() + 1, plain.height());
    const QRect formatArea(int(titleEnd) + 4, plain.top(), plain.width() / 2, plain.height());
    EXPECT_TRUE(playerColorNear(playerBrightest(image, titleArea), QColor::fromHsvF(0.141f, 0.02f, 0.89f), 3))
        << playerColorName(playerBrightest(image, titleArea));
    EXPECT_TRUE(playerColorNear(playerBrightest(image, formatArea), QColor::fromHsvF(0.141f, 0.02f, 0.58f), 3))
        << playerColorName(playerBrightest(image, formatArea));
    EXPECT_GE(plain.height(), QFontMetricsF(title).height()) << "rows fit the title's size";
}

// The number and length columns are exactly as wide as their widest text
// with its margins, as the rows' delegate draws it; they follow the rows
// as songs are read, played, added and removed, narrowing again when the
// widest goes. The title takes the rest of the row.
TEST_F(PlayerWindowTest, NumberAndLengthColumnsFitTheirWidestText)
{
    togglePlaylist();
    showWindow();
    const QTableView &table = *window().playlistTable;
    const QHeaderView &header = *table.horizontalHeader();
    const auto widest = [&table](int column) {
        double width = 0;
        for (int row = 0; row < table.model()->rowCount(); ++row)
            width = std::max(
                width,
                QFontMetricsF(table.font()).horizontalAdvance(table.model()->index(row, column).data().toString()));
        return int(std::ceil(2 * 6 + width));
    };
    const auto fitted = [&] {
        return header.sectionSize(PlayerPlaylistModel::NumberColumn) == widest(PlayerPlaylistModel::NumberColumn)
               && header.sectionSize(PlayerPlaylistModel::LengthColumn) == widest(PlayerPlaylistModel::LengthColumn)
               && header.length() == table.viewport()->width();
    };
    const auto expectFitted = [&](const char *after) {
        EXPECT_TRUE(spinMainLoopUntil(fitted))
            << after << ": number " << header.sectionSize(PlayerPlaylistModel::NumberColumn) << " for "
            << widest(PlayerPlaylistModel::NumberColumn) << ", length "
            << header.sectionSize(PlayerPlaylistModel::LengthColumn) << " for "
            << widest(PlayerPlaylistModel::LengthColumn) << ", all " << header.length() << " in "
            << table.viewport()->width();
    };
    const QUrl first = song("short.wav", 0.2);
    (void)addAndRead({first});
    expectFitted("one short song");
    const int shortLength = header.sectionSize(PlayerPlaylistModel::LengthColumn);
    const int oneDigit = header.sectionSize(PlayerPlaylistModel::NumberColumn);

    (void)addAndRead({song("long.wav", 600, {}, 1, 1000, 100)}); // 10:00
    expectFitted("a ten-minute song");
    EXPECT_GT(header.sectionSize(PlayerPlaylistModel::LengthColumn), shortLength);

    QList<QUrl> more;
    for (int i = 3; i <= 10; ++i) {
        const QString copy = folder.filePath(QStringLiteral("%1.wav").arg(i));
        ASSERT_TRUE(QFile::copy(first.toLocalFile(), copy));
        more.append(QUrl::fromLocalFile(copy));
    }
    (void)addAndRead(more);
    expectFitted("a tenth song");
    EXPECT_GT(header.sectionSize(PlayerPlaylistModel::NumberColumn), oneDigit);

    doubleClickRow(9);
    ASSERT_TRUE(opened());
    expectFitted("the play mark");

    window().playlistTable->selectRow(1);
    QTest::keyClick(window().playlistTable, Qt::Key_Delete);
    expectFitted("the ten-minute song removed");
    EXPECT_EQ(header.sectionSize(PlayerPlaylistModel::LengthColumn), shortLength) << "narrows again";
}

// Rows selected as the user selects them (a click, then Ctrl-clicks: the
// first, the last, rows apart) go with the Remove button; exactly the
// other songs stay, in their order, and the list is stored so.
TEST_F(PlayerWindowTest, RemovingASelectionLeavesExactlyTheOtherSongs)
{
    togglePlaylist();
    showWindow();
    QTableView &table = *window().playlistTable;
    const QUrl first = song("a.wav", 0.2);
    QList<QUrl> songs{first};
    for (const char *name : {"b", "c", "d", "e", "f"}) {
        const QString copy = folder.filePath(QString::fromLatin1(name) + QStringLiteral(".wav"));
        ASSERT_TRUE(QFile::copy(first.toLocalFile(), copy));
        songs.append(QUrl::fromLocalFile(copy));
    }
    const auto clickRow = [&table](int row, Qt::KeyboardModifiers modifiers) {
        const QModelIndex index = table.model()->index(row, PlayerPlaylistModel::TitleColumn);
        table.scrollTo(index);
        QTest::mouseClick(table.viewport(), Qt::LeftButton, modifiers, table.visualRect(index).center());
    };
    struct Case
    {
        std::vector<int> rows;
        QStringList left;
    };
    const Case cases[] = {
        {{0}, {"b.wav", "c.wav", "d.wav", "e.wav", "f.wav"}},
        {{5}, {"a.wav", "b.wav", "c.wav", "d.wav", "e.wav"}},
        {{0, 5}, {"b.wav", "c.wav", "d.wav", "e.wav"}},
        {{1, 3, 4}, {"a.wav", "c.wav", "f.wav"}},
        {{0, 2, 4, 5}, {"b.wav", "d.wav"}},
        {{0, 1, 2, 3, 4, 5}, {}},
    };
    for (const Case &c : cases) {
        player->setSongs({});
        (void)addAndRead(songs);
        ASSERT_EQ(titles().size(), 6);
        clickRow(c.rows.front(), Qt::NoModifier);
        for (std::size_t i = 1; i < c.rows.size(); ++i)
            clickRow(c.rows[i], Qt::ControlModifier);
        press(window().removeButton);
        EXPECT_EQ(titles(), c.left) << c.rows.size() << " rows from " << c.rows.front();
        EXPECT_EQ(defaults.objectForKey(Player::Key::playerPlaylist).toList().size(), c.left.size());
    }
}

// The volume slider: light line and knob left of the volume, grey right of
// it. A press sets the volume from where it is (exactly 0 at the left
// end), a drag follows the mouse; during the drag the slider stays even
// when the mouse leaves the control, and a release outside brings the
// speaker back with the image of the new volume.
TEST_F(PlayerWindowTest, VolumeSliderDrawsAndDragsTheVolume)
{
    showWindow();
    PlayerVolumeControl &control = *window().volumeControl;
    PlayerVolumeSlider &slider = *window().volumeSlider;
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), control.mapToGlobal(QPointF(2, 2)));
    QCoreApplication::sendEvent(&control, &enter);
    ASSERT_TRUE(slider.isVisible());
    EXPECT_TRUE(control.speakerOutView()->isVisible()) << "fading out";
    EXPECT_TRUE(spinMainLoopUntil([&] { return !control.isSwapping(); }));
    EXPECT_FALSE(control.speakerOutView()->isVisible());

    EXPECT_TRUE(defaults.setObject(0.5, Player::Key::playerVolume));
    const int w = slider.width(), m = slider.height() / 2;
    EXPECT_NEAR(slider.knobX(), 0.5 * (w - 7) + 3, 0.01);
    const QImage image = slider.grab().toImage();
    const QColor light(0xfd, 0xfd, 0xfd), grey(0x58, 0x5b, 0x55);
    EXPECT_TRUE(playerColorNear(image.pixelColor(int(slider.knobX() / 2), m), light))
        << playerColorName(image.pixelColor(int(slider.knobX() / 2), m));
    EXPECT_TRUE(playerColorNear(image.pixelColor(int((slider.knobX() + w - 3) / 2) + 2, m), grey))
        << playerColorName(image.pixelColor(int((slider.knobX() + w - 3) / 2) + 2, m));
    EXPECT_TRUE(playerColorNear(image.pixelColor(int(slider.knobX()), 1), light)) << "the knob";

    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(0, m));
    EXPECT_EQ(defaults.doubleForKey(Player::Key::playerVolume), 0.0);
    EXPECT_TRUE(slider.isTracking());
    const auto dragTo = [&](int x) {
        QMouseEvent drag(QEvent::MouseMove, QPointF(x, m), slider.mapToGlobal(QPointF(x, m)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&slider, &drag);
    };
    // The drag lands on a whole pixel a quarter along the track.
    const int quarter = (w - 7) / 4;
    dragTo(3 + quarter);
    EXPECT_NEAR(defaults.doubleForKey(Player::Key::playerVolume), double(quarter) / (w - 7), 0.001);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&control, &leave);
    EXPECT_TRUE(slider.isVisible()) << "the drag keeps the slider";
    const QPoint outside = slider.mapFrom(&control, QPoint(-20, m));
    dragTo(outside.x());
    EXPECT_EQ(defaults.doubleForKey(Player::Key::playerVolume), 0.0);
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, outside);
    EXPECT_FALSE(slider.isTracking());
    EXPECT_TRUE(control.speakerOutView()->isVisible()) << "released outside: the speaker is back";
    EXPECT_TRUE(spinMainLoopUntil([&] { return !control.isSwapping(); }));
    EXPECT_FALSE(slider.isVisible());
    EXPECT_EQ(control.speakerOutView()->property("imageName").toString(),
              QStringLiteral("Player_volume_speakerOutput_none"));
}

// The speaker is drawn by the program, so no font has to have a speaker
// character: the window, drawn as it shows, holds the drawn icon of the
// volume's level where the speaker is (over the footer's colour), a
// different one for each level. A shown window shows the volume as it is
// (1.0 at first, or what was set while it was hidden). Moving the mouse
// over the control brings the slider in the speaker's place; a click on
// it sets the volume, and moving the mouse away brings back the speaker,
// which shows the new volume.
TEST_F(PlayerWindowTest, SpeakerIsDrawnAndGivesWayToTheSliderUnderTheMouse)
{
    showWindow();
    PlayerVolumeControl &control = *window().volumeControl;
    PlayerVolumeSlider &slider = *control.sliderView();
    QLabel &speaker = *control.speakerOutView();
    EXPECT_TRUE(speaker.text().isEmpty()) << "no character stands for the speaker";
    QList<QImage> icons;
    const auto expectIcon = [&](const char *level) {
        EXPECT_TRUE(speaker.isVisible()) << level;
        EXPECT_EQ(speaker.property("imageName").toString(),
                  QStringLiteral("Player_volume_speakerOutput_") + QString::fromLatin1(level));
        const QImage drawn = window().grab().toImage();
        const QImage icon = PlayerSpeakerIcon::pixmap(QString::fromLatin1(level), drawn.devicePixelRatio())
                                .toImage()
                                .convertToFormat(QImage::Format_ARGB32);
        const QPoint origin = speaker.mapTo(&window(), QPoint((speaker.width() - PlayerSpeakerIcon::size) / 2,
                                                              (speaker.height() - PlayerSpeakerIcon::size) / 2))
                              * drawn.devicePixelRatio();
        const QColor footer = QColor::fromRgbF(0.08f, 0.09f, 0.08f);
        int strokes = 0, mismatches = 0;
        for (int y = 0; y < icon.height(); ++y)
            for (int x = 0; x < icon.width(); ++x) {
                const QColor ink = icon.pixelColor(x, y);
                const float a = ink.alphaF();
                const QColor expected = QColor::fromRgbF(ink.redF() * a + footer.redF() * (1 - a),
                                                         ink.greenF() * a + footer.greenF() * (1 - a),
                                                         ink.blueF() * a + footer.blueF() * (1 - a));
                strokes += a > 0.5f ? 1 : 0;
                mismatches += playerColorNear(drawn.pixelColor(origin + QPoint(x, y)), expected, 3) ? 0 : 1;
            }
        EXPECT_GT(strokes, 20) << level;
        EXPECT_EQ(mismatches, 0) << level << ": the window shows the drawn speaker";
        if (!icons.contains(icon))
            icons.append(icon);
    };
    expectIcon("max");

    const QPoint over = control.mapTo(&window(), control.rect().center());
    const QPoint away = window().addButton->mapTo(&window(), window().addButton->rect().center());
    // The pointer is the display's: the window is brought above any other
    // this process showed before, and the pointer starts away from the
    // control, so the first move over it enters it.
    window().raise();
    QTest::mouseMove(&window(), away);
    EXPECT_TRUE(waitForPostedEvents());
    for (const auto &[along, level] : {std::pair{0.0, "none"}, std::pair{0.3, "min"}, std::pair{1.0, "max"}}) {
        QTest::mouseMove(&window(), over);
        EXPECT_TRUE(spinMainLoopUntil([&] { return slider.isVisible() && !control.isSwapping(); })) << level;
        EXPECT_FALSE(speaker.isVisible()) << level;
        QTest::mouseClick(&slider, Qt::LeftButton, {},
                          QPoint(int(std::lround(3 + along * (slider.width() - 7))), slider.height() / 2));
        QTest::mouseMove(&window(), away);
        EXPECT_TRUE(spinMainLoopUntil([&] { return speaker.isVisible() && !control.isSwapping(); })) << level;
        EXPECT_FALSE(slider.isVisible()) << level;
        expectIcon(level);
    }
    EXPECT_EQ(icons.size(), 3) << "each level has its own icon";
    EXPECT_EQ(defaults.doubleForKey(Player::Key::playerVolume), 1.0);

    window().hide();
    EXPECT_TRUE(defaults.setObject(0.3, Player::Key::playerVolume));
    showWindow();
    expectIcon("min");
}

// A song change at the end of a song: when the main thread answers the
// transport's stop within a block, the next song's first frames come in
// the block right after the one holding the last song's last frame (read
// block by block on the player's left channel: -20 dBFS, then -6), so the
// silence between them is never longer than one buffer.
TEST_F(PlayerTest, NextSongPlaysInTheBlockAfterTheEnd)
{
    ASSERT_TRUE(clock.isManual());
    const auto trace = playerLeftPeakTrace();

    (void)addAndRead({song("first.wav", 0.1, {QStringLiteral("vol"), QStringLiteral("-20dB")}, 2, 44100),
                      song("second.wav", 0.1, {QStringLiteral("vol"), QStringLiteral("-6dB")}, 2, 44100)});
    press(window().playButton);
    ASSERT_TRUE(opened());
    // Peak of each block, with the main thread answering between blocks
    // (the next song's file opened meanwhile).
    std::vector<double> peaks;
    for (int block = 0; block < 40 && player->currentSong(); ++block) {
        clock.tick();
        ASSERT_TRUE(spinMainLoopUntil([this] { return !player->isStopPending() && !player->isOpeningSong(); }));
        peaks.push_back(20.0 * std::log10(std::max(double(trace->floatValue()), 1e-10)));
    }
    delegate->removeObjectFromMetersAtIndex(0);

    // The block that holds the first song's last frame, at the device's rate.
    const double rate = output.device()->sampleRate();
    ASSERT_GT(rate, 0.0);
    const auto lastOfFirst = std::size_t(std::ceil(0.1 * rate / 512.0)) - 1;
    ASSERT_GT(peaks.size(), lastOfFirst + 2);
    for (std::size_t block = 0; block <= lastOfFirst; ++block)
        EXPECT_NEAR(peaks[block], -20.0, 0.05) << "block " << block;
    EXPECT_NEAR(peaks[lastOfFirst + 1], -6.02, 0.05) << "the second song in the very next block";
    EXPECT_TRUE(shown.empty()) << shown.front()->description().toStdString();
}
