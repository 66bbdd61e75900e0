#include "player/PlayerFixture.h"

#include "files/formats/ZEPAudioFileContent.h"
#include "support/PlayerBlockPeaks.h"

#include <QApplication>
#include <QListView>

namespace {

// The names the add panel's list shows, sorted.
QStringList listedNames(const QFileDialog &panel)
{
    QStringList names;
    const auto *list = panel.findChild<QListView *>(QStringLiteral("listView"));
    if (!list)
        return names;
    const QModelIndex folder = list->rootIndex();
    for (int row = 0; row < list->model()->rowCount(folder); ++row)
        names.append(list->model()->index(row, 0, folder).data().toString());
    names.sort();
    return names;
}

} // namespace

class PlayerAddPanelTest : public PlayerTest
{
protected:
    // A song sox makes as `made`, renamed to `name` (sox takes a file's
    // type from its extension and knows no ".wave").
    void songNamed(const QString &name, const QString &made, double seconds, const QStringList &more = {}) const
    {
        (void)song(made, seconds, more);
        ASSERT_TRUE(QFile::rename(folder.filePath(made), folder.filePath(name))) << name.toStdString();
    }
    // A file of text, which no format reads.
    void writeText(const QString &name) const
    {
        QFile text(folder.filePath(name));
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write("not audio");
    }
};

// The add panel's filter takes the files of every format the player reads
// under every extension such files carry, in lower and upper case: sox's
// .aiff, .aifc and .wave files and a .AIFF file from another system are
// listed beside the .aif and .wav files, a text file is not, and all of
// them typed into the field are added in the order typed. An AIFF file cut
// to half its size is added as long as the half it holds, whose tone then
// plays through the meters.
TEST_F(PlayerAddPanelTest, ListsAndAddsEveryExtensionOfTheFormatsRead)
{
    ASSERT_TRUE(clock.isManual());
    const QStringList more{QStringLiteral("vol"), QStringLiteral("-20dB")};
    (void)song(QStringLiteral("song.aiff"), 0.2);
    songNamed(QStringLiteral("LOUD.AIFF"), QStringLiteral("loud.aiff"), 0.2);
    (void)song(QStringLiteral("packed.aifc"), 0.2);
    songNamed(QStringLiteral("take.wave"), QStringLiteral("take.wav"), 0.2);
    (void)song(QStringLiteral("plain.aif"), 0.2);
    (void)song(QStringLiteral("cut.aiff"), 4.0, more);
    const QString cut = folder.filePath(QStringLiteral("cut.aiff"));
    ASSERT_TRUE(QFile::resize(cut, QFileInfo(cut).size() / 2));
    writeText(QStringLiteral("notes.txt"));

    press(window().addButton);
    auto *panel = window().findChild<QFileDialog *>();
    ASSERT_TRUE(panel);
    ASSERT_EQ(panel->nameFilters().size(), 1);
    const QString filter = panel->nameFilters().front();
    EXPECT_TRUE(filter.startsWith(QStringLiteral("Audio files ("))) << filter.toStdString();
    const QStringList extensions = ZEPAudioFileContent::readExtensions();
    for (const char *usual : {"aif", "aiff", "aifc", "wav", "wave", "w64", "caf", "au", "flac", "ogg", "mp3", "m4a"})
        EXPECT_TRUE(extensions.contains(QLatin1String(usual))) << usual;
    for (const QString &extension : extensions)
        for (const QString &pattern : {QStringLiteral("*.") + extension, QStringLiteral("*.") + extension.toUpper()})
            EXPECT_TRUE(filter.contains(pattern + QLatin1Char(' ')) || filter.contains(pattern + QLatin1Char(')')))
                << pattern.toStdString();
    panel->setDirectory(folder.path());
    const QStringList audio{"LOUD.AIFF", "cut.aiff", "packed.aifc", "plain.aif", "song.aiff", "take.wave"};
    EXPECT_TRUE(spinMainLoopUntil([&] { return listedNames(*panel) == audio; }))
        << listedNames(*panel).join(QLatin1Char(' ')).toStdString();
    panel->reject();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    const QString typed = QStringLiteral(R"("take.wave" "LOUD.AIFF" "song.aiff" "packed.aifc" "plain.aif" "cut.aiff")");
    panel = typeInPlayerAddPanel(window(), folder.path(), typed);
    ASSERT_TRUE(panel);
    auto *box = panel->findChild<QDialogButtonBox *>();
    QPushButton *open = box ? box->button(QDialogButtonBox::Open) : nullptr;
    ASSERT_TRUE(open);
    EXPECT_TRUE(open->isEnabled());
    QTest::mouseClick(open, Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(playersongsread::waitUntilAllRead(*player));
    EXPECT_EQ(titles().join(QLatin1Char(' ')),
              QStringLiteral("take.wave LOUD.AIFF song.aiff packed.aifc plain.aif cut.aiff"));
    EXPECT_TRUE(shown.empty()) << shown.front()->description().toStdString();
    ASSERT_EQ(player->songs().size(), 6u);
    EXPECT_NEAR(player->songs()[5]->length(), 2.0, 0.01);

    PlayerBlockPeaks blockPeaks(*delegate);
    doubleClickRow(5);
    ASSERT_TRUE(opened());
    ASSERT_TRUE(conductor().isRunning());
    for (int block = 0; block < 39; ++block)
        clock.tick();
    EXPECT_NEAR(PlayerBlockPeaks::decibels(blockPeaks.next(clock)), -20.0, 0.05);
}

// Names typed into the add panel that its list does not show (a text file,
// a file gone meanwhile) are not dropped without a word: the alert names
// each with the reason it cannot be added, and the other names typed are
// added.
TEST_F(PlayerAddPanelTest, TellsTheTypedFilesItCannotAdd)
{
    (void)song(QStringLiteral("good.wav"), 0.2);
    writeText(QStringLiteral("notes.txt"));
    const QStringList alerts = playerAlertsShown([this] {
        QFileDialog *panel =
            typeInPlayerAddPanel(window(), folder.path(), QStringLiteral(R"("good.wav" "notes.txt" "gone.wav")"));
        ASSERT_TRUE(panel);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
    EXPECT_TRUE(playersongsread::waitUntilAllRead(*player));
    EXPECT_EQ(titles(), QStringList{"good.wav"});
    ASSERT_EQ(alerts.size(), 1);
    const QStringList lines = alerts.front().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 3) << alerts.front().toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Adding 2 songs failed because"))) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("• “notes.txt”: "))) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("• “gone.wav”: "))) << lines[2].toStdString();
}
