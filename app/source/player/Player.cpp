#include "player/Player.h"

#include "files/formats/ZEPAudioFileReader.h"
#include "files/playback/ZEPAudioFileAudioGenerator.h"
#include "foundation/observation/ZEPObservableUserDefaults.h"
#include "foundation/observation/ZEPUserDefaults.h"
#include "foundation/system/ZEPURLExtension.h"
#include "foundation/text/ZEPFormat.h"
#include "foundation/text/ZEPLocalizedString.h"
#include "graph/ZEPConductorAudioProcessor.h"
#include "graph/ZEPConductorLandmark.h"
#include "graph/ZEPConverterAudioProcessor.h"
#include "meters/settings/DefaultsKey.h"
#include "player/PlayerAddPanel.h"
#include "player/PlayerPlaylistModel.h"
#include "player/PlayerPlaylistRestore.h"
#include "player/PlayerSlider.h"
#include "player/PlayerSong.h"
#include "player/PlayerSongIndexes.h"
#include "player/PlayerSongReader.h"
#include "player/PlayerTransport.h"
#include "player/PlayerVolumeSlider.h"
#include "player/PlayerWindow.h"
#include "player/PlayerWindowLayout.h"
#include "stream/PlayerChain.h"
#include "ui/application/ZEPApplication.h"
#include "ui/application/ZEPWindowExtension.h"
#include "ui/settings/ZEPSettingBindings.h"
#include "ui/settings/ZEPSettingSliderControl.h"

#include <QColor>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScreen>
#include <QTextDocumentFragment>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

const QString playerRepeatNone = QStringLiteral("none");
const QString playerRepeatAll = QStringLiteral("all");
const QString playerRepeatOne = QStringLiteral("one");

// Screen heights turn the stored corner (y upward) into Qt's (y downward).
double playerScreenHeight()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? double(screen->geometry().height()) : 0.0;
}

// The window's first top-left corner: below the top of the main screen's
// usable area (the menu bars are the windows' own: none above it).
QString playerFirstTopLeft()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    const double visibleTop = screen ? playerScreenHeight() - double(screen->availableGeometry().top()) : 0.0;
    return PlayerWindowLayout::pointString(PlayerWindowLayout::firstTopLeft(visibleTop, 0.0));
}

// Songs read within this while are stored together.
constexpr int playerPlaylistStoreDelay = 250;

// The songs whose positions are not among `rows` (rows past the end are
// none), in their order: one pass over each, however many rows go.
std::vector<std::shared_ptr<PlayerSong>> songsOutsideRows(const std::vector<std::shared_ptr<PlayerSong>> &songs,
                                                          const QList<quint64> &rows)
{
    std::vector<bool> taken(songs.size(), false);
    for (quint64 row : rows)
        if (row < songs.size())
            taken[row] = true;
    std::vector<std::shared_ptr<PlayerSong>> kept;
    kept.reserve(songs.size());
    for (std::size_t i = 0; i < songs.size(); ++i)
        if (!taken[i])
            kept.push_back(songs[i]);
    return kept;
}

} // namespace

QVariantMap Player::registeredDefaults()
{
    return {{Key::playerWidth, qint64(640)},
            {Key::playerPlaylistVisible, false},
            {Key::playerPlaylistHeight, qint64(180)},
            {Key::playerTopLeft, playerFirstTopLeft()},
            {Key::playerVisible, false},
            {Key::playerRepeatMode, playerRepeatNone},
            {Key::playerVolume, 1.0}};
}

Player::Player(ZEPUserDefaults &defaults, std::weak_ptr<PlayerChain> chain, QObject *parent)
    : QObject(parent), defaults_(defaults), chain_(std::move(chain)), window_(std::make_unique<PlayerWindow>())
{
    defaults_.registerDefaults(registeredDefaults());
    playlistModel_ = std::make_unique<PlayerPlaylistModel>(*this);
    window_->setPlaylistModel(playlistModel_.get());
    if (ZEPApplication *application = ZEPApplication::sharedApplication())
        application->showMainMenuInMenuBar(*window_->menuBar());

    reader_ = std::make_unique<PlayerSongReader>([this](const PlayerSongReader::Batch &batch) { songsRead(batch); });
    playlistStore_ = new QTimer(this);
    playlistStore_->setSingleShot(true);
    playlistStore_->setInterval(playerPlaylistStoreDelay);
    connect(playlistStore_, &QTimer::timeout, this, &Player::updatePlaylist);
    defaults_.declareKinds({{Key::playerPlaylist, QVariantList()}});
    restore_ = std::make_unique<PlayerPlaylistRestore>(
        defaults_.objectForKey(Key::playerPlaylist),
        [this](const PlayerPlaylistRestore::Songs &songs) { appendSongs(songs); },
        [this](const PlayerPlaylistRestore::Songs &songs, PlayerSongReader::Done done) {
            reader_->read(songs, std::move(done));
        });
    // A list past the limit is stored cut to it at once, before any of its
    // songs is read: the settings could not be saved with it beside the
    // rest, and songs not found are kept as the rest of the list is.
    if (restore_->leftOut() > 0)
        updatePlaylist();

    if (const auto stream = chain_.lock())
        conductor_ = stream->sharedConductor();
    if (conductor_) {
        endLandmark_ = ZEPConductorLandmark::landmark();
        endLandmark_->setStopWhenForward(true);
        conductor_->insertObjectInLandmarksAtIndex(endLandmark_, 0);
        conductor_->setDelegate(this);
        observations_.observe(*conductor_, ZEPConductorAudioProcessor::Key::running,
                              [this](const ZEPObservedChange &) { conductorRunningChanged(); });
        observations_.observe(*conductor_, ZEPConductorAudioProcessor::Key::location,
                              [this](const ZEPObservedChange &) { updateElapsedRemaining(); });
    }
    transport_ = std::make_unique<PlayerTransport>(conductor_, chain_);
    connect(transport_.get(), &PlayerTransport::waitingChanged, this, [this] {
        showPlayOrPause();
        showTitle();
        playlistModel_->refreshPlayMark();
    });
    connect(transport_.get(), &PlayerTransport::ranOut, this, &Player::tellTooSlowOnce);
    window_->setPositionSlider(new PlayerSlider(*transport_));
    timer_ = new QTimer(this);
    timer_->setInterval(500);
    connect(timer_, &QTimer::timeout, this, &Player::updateElapsedRemaining);
    // A meter's source can change at any time: the note follows it while
    // playing.
    connect(timer_, &QTimer::timeout, this, &Player::updateSourceNote);
    connect(timer_, &QTimer::timeout, this, &Player::tellStalledReads);

    connectControls();
    window_->pauseButton->hide();
    window_->playlistTable->setVisible(defaults_.boolForKey(Key::playerPlaylistVisible));
    showRepeatMode();
    updateElapsedRemaining();
    window_->currentSongTitleText->clear();
    restoreFrame();
    window_->installEventFilter(this);
    if (defaults_.boolForKey(Key::playerVisible))
        window_->show();
}

Player::~Player()
{
    window_->removeEventFilter(this);
    observations_.clear();
    if (conductor_) {
        if (conductor_->delegate() == this)
            conductor_->setDelegate(nullptr);
        const qint64 index = conductor_->indexOfObjectInLandmarks(endLandmark_.get());
        if (index >= 0)
            conductor_->removeObjectFromLandmarksAtIndex(quint64(index));
    }
    if (currentSong_)
        currentSong_->stopAccessingSong();
    bindings_.reset();
}

QMainWindow *Player::window() const noexcept
{
    return window_.get();
}

ZEPAudioFileAudioGenerator *Player::generator() const noexcept
{
    const auto stream = chain_.lock();
    return stream ? stream->playerGenerator() : nullptr;
}

void Player::connectControls()
{
    PlayerWindow &w = *window_;
    connect(w.playButton, &QPushButton::clicked, this, &Player::play);
    connect(w.pauseButton, &QPushButton::clicked, this, &Player::stop);
    connect(w.previousButton, &QPushButton::clicked, this, &Player::previous);
    connect(w.nextButton, &QPushButton::clicked, this, &Player::next);
    connect(w.repeatModeButton, &QPushButton::clicked, this, &Player::toggleRepeatMode);
    connect(w.addButton, &QPushButton::clicked, this, &Player::add);
    connect(w.removeButton, &QPushButton::clicked, this, &Player::remove);
    // Edit > Delete and the Delete and Backspace keys, as the Remove button.
    w.playlistTable->setDeleteHandler([this] { remove(); });
    connect(w.playlistButton, &QPushButton::clicked, this, &Player::togglePlaylist);
    connect(w.playlistTable, &QTableView::doubleClicked, this,
            [this](const QModelIndex &index) { doubleClick(index.row()); });
    observableDefaults_ = std::make_unique<ZEPObservableUserDefaults>(defaults_, QStringList{Key::playerVolume});
    bindings_ = std::make_unique<ZEPSettingBindings>();
    bindings_->bind<ZEPSettingSliderControl>(w.volumeSlider, Key::playerVolume,
                                             ZEPSettingBinding::userDefault<double>(Key::playerVolume), 1000.0);
    bindings_->setModel(observableDefaults_.get());
}

// Nothing refuses to close the window, so a close event is the window
// closing: the user closed it, by its close button or the Close command.
bool Player::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == window_.get() && event->type() == QEvent::Close) {
        // A quit closes every window before the player hears of it: the
        // window comes back at the next start as the user saw it.
        closedByQuit_ = ZEPApplication::isClosingWindowsToQuit();
        if (!closedByQuit_)
            (void)defaults_.setObject(false, Key::playerVisible); // a flag always fits a property list
    }
    // Only a shown window's frame is stored: hiding it never overwrites it.
    if (watched == window_.get() && (event->type() == QEvent::Move || event->type() == QEvent::Resize)
        && window_->isVisible())
        storeFrame();
    return QObject::eventFilter(watched, event);
}

bool Player::isPlaying(const PlayerSong *song) const noexcept
{
    return song && song == currentSong_ && transport_ && transport_->isRunningOrAboutTo();
}

qsizetype Player::positionOf(const PlayerSong *song) const
{
    if (!song)
        return -1;
    if (const quint64 number = song->index();
        number >= 1 && number <= songs_.size() && songs_[std::size_t(number - 1)].get() == song)
        return qsizetype(number - 1);
    for (std::size_t i = 0; i < songs_.size(); ++i)
        if (songs_[i].get() == song)
            return qsizetype(i);
    return -1;
}

qsizetype Player::readSongFrom(qsizetype position, qsizetype step) const
{
    for (; position >= 0 && std::size_t(position) < songs_.size(); position += step)
        if (!songs_[std::size_t(position)]->isBeingRead())
            return position;
    return -1;
}

void Player::setCurrentSong(PlayerSong *song)
{
    if (song) {
        openSong(song, false);
        return;
    }
    // No file to open: the chain lets the last one go at once.
    if (opening_)
        reader_->dropChoice();
    opening_.reset();
    if (transport_->isWaiting())
        transport_->stop();
    const std::shared_ptr<PlayerSong> loaded = loadedSong_.lock();
    makeCurrent(nullptr);
    if (!loadFile({}))
        makeCurrent(positionOf(loaded.get()) >= 0 ? loaded.get() : nullptr);
    showPlayOrPause();
}

void Player::makeCurrent(PlayerSong *song)
{
    if (currentSong_)
        currentSong_->stopAccessingSong();
    currentSong_ = song;
    failedAskedToPlay_ = false;
    if (currentSong_)
        currentSong_->startAccessingSong();
    showTitle();
    updateElapsedRemaining();
    playlistModel_->refreshPlayMark();
}

void Player::openSong(PlayerSong *song, bool startOnceOpened)
{
    if (opening_ && opening_->waitingForVolume && song == currentSong_) { // told already: it waits on
        opening_->start = opening_->start || startOnceOpened;
        showPlayOrPause();
        return;
    }
    if (transport_->isWaiting()) // for the place of the song it leaves
        transport_->stop();
    opening_ = Opening{++openings_, startOnceOpened};
    makeCurrent(song);
    showPlayOrPause();
    const quint64 number = opening_->number;
    reader_->open(
        *song,
        [this, number](ZEPPreparedAudioFile file, const ZEPErrorRef &error) {
            songOpened(number, std::move(file), error);
        },
        [this, number](const ZEPErrorRef &error) { volumeNotAnswering(number, error); });
}

// Told even when the opening was overtaken: the later choice waited for
// it. The song still chosen waits for its volume, shown so, and plays once
// it answers.
void Player::volumeNotAnswering(quint64 opening, const ZEPErrorRef &error)
{
    if (opening_ && opening_->number == opening) {
        opening_->waitingForVolume = true;
        showTitle();
    }
    tellNotOpened(error);
}

void Player::endWaitForVolume()
{
    opening_.reset();
    reader_->dropChoice();
    keepFailedSong(false);
}

// The song stays current, so Next and Previous go on from its place and
// Play tries it again; the chain holds no file for it.
void Player::keepFailedSong(bool askedToPlay)
{
    const std::shared_ptr<PlayerSong> loaded = loadedSong_.lock();
    if (!loadFile({}))
        makeCurrent(positionOf(loaded.get()) >= 0 ? loaded.get() : nullptr);
    else
        failedAskedToPlay_ = askedToPlay;
    showPlayOrPause();
    showTitle();
}

bool Player::isCurrentSongLoaded() const
{
    return currentSong_ && loadedSong_.lock().get() == currentSong_;
}

// An opening overtaken meanwhile is dropped: the current song is another's,
// or none.
void Player::songOpened(quint64 opening, ZEPPreparedAudioFile file, const ZEPErrorRef &error)
{
    if (!opening_ || opening_->number != opening) {
        reader_->release(file.takeReader());
        return;
    }
    const bool start = opening_->start;
    opening_.reset();
    if (!file.reader()) {
        tellNotOpened(error);
        keepFailedSong(start);
        return;
    }
    const std::shared_ptr<PlayerSong> loaded = loadedSong_.lock();
    if (!loadFile(std::move(file))) // the chain keeps the song it had
        makeCurrent(positionOf(loaded.get()) >= 0 ? loaded.get() : nullptr);
    if (start)
        startFromBeginning();
    showPlayOrPause();
    showTitle();
}

void Player::watchCurrentRead()
{
    const ZEPAudioFileAudioGenerator *generator = this->generator();
    const auto current = generator ? generator->readingSince() : nullptr;
    if (current && std::none_of(watchedReads_.begin(), watchedReads_.end(), [&current](const WatchedRead &read) {
            return read.since.lock() == current;
        }))
        watchedReads_.push_back({current, generator->audioFile()->URL().fileName()});
}

void Player::tellStalledReads()
{
    watchCurrentRead();
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    const auto limit = std::chrono::duration_cast<std::chrono::steady_clock::duration>(reader_->notAnsweringAfter());
    for (WatchedRead &read : watchedReads_) {
        const auto since = read.since.lock();
        const auto began = since ? since->load(std::memory_order_relaxed) : 0;
        if (read.told || began == 0 || now - std::chrono::steady_clock::duration(began) < limit)
            continue;
        read.told = true;
        tellNotOpened(ZEPError::errorWithCode<PlayerSongError>(
            PlayerSongError::NotAnswering,
            ZEPStringWithFormat(ZEPLocalizedString(QStringLiteral("Player_action_reading")), read.fileName)));
    }
    std::erase_if(watchedReads_, [](const WatchedRead &read) { return read.since.expired(); });
}

// The song pauses wherever its audio runs out; the reason is told once a
// song, when it has run out twice: a single miss is a passing stall.
void Player::tellTooSlowOnce()
{
    const ZEPAudioFileAudioGenerator *generator = this->generator();
    const std::shared_ptr<ZEPAudioFileReader> file = generator ? generator->audioFile() : nullptr;
    if (!file)
        return;
    if (slowFile_.lock() != file) {
        slowFile_ = file;
        slowFileRanOut_ = 0;
    }
    if (++slowFileRanOut_ != 2)
        return;
    const ZEPErrorRef notice = ZEPError::noticeWithText<PlayerSongError>(
        PlayerSongError::TooSlow,
        ZEPStringWithFormat(ZEPLocalizedString(QStringLiteral("Player_volumeTooSlow")), file->URL().fileName()));
    notice->log();
    notice->alert();
}

// As for a song that cannot be read: logged and told.
void Player::tellNotOpened(const ZEPErrorRef &error)
{
    if (!error)
        return;
    qWarning("%s", qPrintable(error->description()));
    error->alert();
}

bool Player::loadFile(ZEPPreparedAudioFile file)
{
    // A load of the file let go may be held still: it is told later.
    watchCurrentRead();
    ZEPErrorRef error;
    bool changed = false;
    const auto stream = chain_.lock();
    const double rate = file.reader() ? file.reader()->sampleRate() : 0.0;
    const double length = file.reader() ? file.reader()->length() : 0.0;
    const bool holdsFile = file.reader() != nullptr;
    // The chain's last file once changed.
    std::shared_ptr<ZEPAudioFileReader> letGo;
    const auto change = [&] {
        changed = true;
        if (ZEPAudioFileAudioGenerator *generator = this->generator())
            letGo = generator->setAudioFile(std::move(file));
        loadedSong_.reset();
        if (currentSong_ && holdsFile)
            loadedSong_ = songs_[std::size_t(positionOf(currentSong_))];
        if (ZEPConverterAudioProcessor *converter = stream ? stream->playerConverter() : nullptr)
            (void)converter->setInSampleRate(rate); // refused only while built
        if (conductor_) {
            conductor_->setLocation(0);
            endLandmark_->setLocation(length);
        }
    };
    // The stream changes only the player's chain while it runs.
    const bool built = stream ? stream->changePlayerChain(change, &error) : (change(), true);
    reader_->release(std::move(letGo));
    reader_->release(file.takeReader()); // when not taken
    if (changed && built) {
        showTitle();
        updateElapsedRemaining();
    }
    playlistModel_->refreshPlayMark();
    if (error)
        error->alert();
    return changed;
}

void Player::restoreFrame()
{
    const bool playlistVisible = defaults_.boolForKey(Key::playerPlaylistVisible);
    const double height =
        PlayerWindowLayout::windowHeight(window_->headerHeight(), window_->footerHeight(), playlistVisible,
                                         defaults_.doubleForKey(Key::playerPlaylistHeight));
    const QVariant width = defaults_.objectForKey(Key::playerWidth);
    // The limits of the height it had must not hold the new one back.
    window_->setMinimumHeight(0);
    window_->setMaximumHeight(QWIDGETSIZE_MAX);
    window_->resize(width.isValid() ? width.toInt() : window_->width(), int(std::lround(height)));
    applyResizeLimits();
    const std::optional<QPointF> topLeft =
        PlayerWindowLayout::pointFromString(defaults_.stringForKey(Key::playerTopLeft).value_or(QString()));
    if (topLeft)
        window_->move(int(topLeft->x()), int(playerScreenHeight() - topLeft->y()));
    window_->updateControlsPosition();
}

void Player::applyResizeLimits()
{
    const bool playlistVisible = defaults_.boolForKey(Key::playerPlaylistVisible);
    const double header = window_->headerHeight(), footer = window_->footerHeight();
    // The shortest height the rule allows, and while the playlist is hidden
    // also the tallest: the one the window has.
    const auto shortest =
        int(std::lround(PlayerWindowLayout::allowedHeight(0.0, window_->height(), playlistVisible, header, footer)));
    window_->setMinimumHeight(shortest);
    window_->setMaximumHeight(playlistVisible ? QWIDGETSIZE_MAX : shortest);
}

bool Player::isResizingForPlaylist() const
{
    return playlistAnimation_ && playlistAnimation_->state() == QAbstractAnimation::Running;
}

void Player::storeFrame()
{
    if (isResizingForPlaylist())
        return; // stored once the window has its new height
    const QRect frame = window_->frameGeometry();
    const QPointF topLeft(frame.x(), playerScreenHeight() - frame.y());
    // Texts and numbers always fit a property list. A window system that
    // tells no position leaves the stored one.
    if (ZEPWindowExtension::windowPositionsAreKnown())
        (void)defaults_.setObject(PlayerWindowLayout::pointString(topLeft), Key::playerTopLeft);
    (void)defaults_.setObject(qint64(window_->width()), Key::playerWidth);
    if (defaults_.boolForKey(Key::playerPlaylistVisible))
        (void)defaults_.setObject(qint64(window_->playlistTable->height()), Key::playerPlaylistHeight);
}

// The title in the system font of 16 points, the artist after three
// spaces in its thin weight, both in a warm near-white.
void Player::showTitle()
{
    if (!currentSong_) {
        window_->currentSongTitleText->clear();
        return;
    }
    const QString colour = QColor::fromHsvF(0.141f, 0.02f, 0.89f, 1.0f).name();
    QString title = ZEPStringWithFormat("<span style=\"font-size:16pt; color:%@\">%@</span>", colour,
                                        currentSong_->title().toHtmlEscaped());
    if (!currentSong_->artist().isEmpty())
        title += ZEPStringWithFormat(
            "<span style=\"font-size:16pt; font-weight:100; white-space:pre; color:%@\">   %@</span>", colour,
            currentSong_->artist().toHtmlEscaped());
    // While its file is opened or the place asked is read: the sign a row
    // being read shows, in the style of a row's format; while its volume
    // does not answer, that it waits for it.
    const bool waitsForVolume = opening_ && opening_->waitingForVolume;
    if (opening_ || transport_->isWaiting())
        title += ZEPStringWithFormat("<span style=\"font-size:12pt; white-space:pre; color:%@\">   %@</span>",
                                     QColor::fromHsvF(0.141f, 0.02f, 0.58f, 1.0f).name(),
                                     ZEPLocalizedString(waitsForVolume ? QStringLiteral("Player_waitingForVolume")
                                                                       : QStringLiteral("PlayerSong_beingRead"))
                                         .toHtmlEscaped());
    window_->currentSongTitleText->setText(title);
}

QString Player::titleText() const
{
    return QTextDocumentFragment::fromHtml(window_->currentSongTitleText->text()).toPlainText();
}

QString Player::elapsedRemaining() const
{
    ZEPAudioFileAudioGenerator *generator = this->generator();
    // The chain holds the last song's file until the current one's is in.
    const double length = !opening_ && generator && generator->audioFile() ? generator->audioFile()->length() : 0.0;
    if (length == 0.0 || !std::isfinite(length))
        return QStringLiteral("--:--");
    const double position = conductor_ ? conductor_->location() : 0.0;
    const double remaining = position - length;
    const auto minutes = qint32(std::trunc(remaining / 60.0));
    const auto seconds = qint32(std::trunc(remaining - 60.0 * minutes));
    return ZEPStringWithFormat("-%d:%02d", std::abs(minutes), std::abs(seconds));
}

void Player::updateElapsedRemaining()
{
    window_->elapsedRemainingText->setText(elapsedRemaining());
}

void Player::updateSourceNote()
{
    const bool running = conductor_ && conductor_->isRunning();
    const auto stream = chain_.lock();
    const QString player = QStringLiteral("player");
    QString note;
    if (running && !defaults_.boolForKey(DefaultsKey::playerEnabled))
        note = ZEPLocalizedString(QStringLiteral("Player_sourceNote_playerOff"));
    else if (running && stream && !stream->measuresSource(player))
        note = ZEPLocalizedString(QStringLiteral("Player_sourceNote_noMeter"));
    window_->sourceNoteText->setText(note);
    window_->sourceNoteText->setToolTip(note.isEmpty() ? QString()
                                                       : ZEPLocalizedString(QStringLiteral("Player_sourceNote_help")));
    window_->sourceNoteText->setVisible(!note.isEmpty());
}

void Player::showPlayOrPause()
{
    const bool playing = isPlayingOrAboutTo();
    window_->playButton->setVisible(!playing);
    window_->pauseButton->setVisible(playing);
    window_->updateControlsPosition();
}

bool Player::isPlayingOrAboutTo() const noexcept
{
    return transport_->isRunningOrAboutTo() || (opening_ && opening_->start);
}

void Player::conductorRunningChanged()
{
    const bool running = conductor_ && conductor_->isRunning();
    showPlayOrPause();
    if (running && !timer_->isActive()) {
        updateElapsedRemaining();
        timer_->start();
    } else if (!running && timer_->isActive()) {
        timer_->stop();
        updateElapsedRemaining();
    }
    playlistModel_->refreshPlayMark();
    updateSourceNote();
    // The render thread noted the end of the song; the conductor announces
    // the stop here, on the main thread.
    if (!running && stopPending_.exchange(false, std::memory_order_acq_rel))
        songEnded();
}

void Player::conductorDidStop(ZEPConductorAudioProcessor *) noexcept
{
    stopPending_.store(true, std::memory_order_release);
}

void Player::startFromBeginning()
{
    if (!conductor_)
        return;
    conductor_->setLocation(0);
    transport_->playFromLocation();
}

void Player::songEnded()
{
    if (opening_)
        return; // the user chose another song meanwhile
    // The repeat mode and the playlist as they are now, not as they were
    // when the song ended; songs still being read are passed over.
    const QString mode = defaults_.stringForKey(Key::playerRepeatMode).value_or(QString());
    const qsizetype position = positionOf(currentSong_);
    const qsizetype after = position < 0 ? -1 : readSongFrom(position + 1, 1);
    if (mode == playerRepeatOne) {
        startFromBeginning();
    } else if (after >= 0) {
        openSong(songs_[std::size_t(after)].get(), true);
    } else if (mode == playerRepeatAll && position >= 0) {
        // The current song is read: there is a first one.
        openSong(songs_[std::size_t(readSongFrom(0, 1))].get(), true);
    } else {
        setCurrentSong(nullptr);
    }
}

void Player::applicationWillTerminate()
{
    if (playlistStore_->isActive())
        updatePlaylist();
    (void)defaults_.setObject(closedByQuit_ || window_->isVisible(), Key::playerVisible); // a flag always fits
}

void Player::showWindow()
{
    window_->show();
    window_->raise();
    window_->activateWindow();
    (void)defaults_.setObject(true, Key::playerVisible); // a flag always fits a property list
}

void Player::play()
{
    const qsizetype first = readSongFrom(0, 1);
    if (first < 0 || !conductor_)
        return;
    if (!currentSong_) {
        openSong(songs_[std::size_t(first)].get(), true);
        return;
    }
    if (opening_) { // plays once its file is in
        opening_->start = true;
        showPlayOrPause();
        return;
    }
    if (!isCurrentSongLoaded()) { // its file could not be opened: tried again
        openSong(currentSong_, true);
        return;
    }
    transport_->playFromLocation();
}

// Ends a wait for a volume that does not answer; an opening not yet told
// leaves its song loaded and stopped.
void Player::stop()
{
    failedAskedToPlay_ = false;
    if (opening_ && opening_->waitingForVolume) {
        endWaitForVolume();
    } else if (opening_) {
        opening_->start = false;
        showPlayOrPause();
    }
    transport_->stop();
}

void Player::togglePlayback()
{
    if (isPlayingOrAboutTo())
        stop();
    else
        play();
}

void Player::previous()
{
    if (!conductor_)
        return;
    const qsizetype position = positionOf(currentSong_);
    // A song being opened is at its start.
    const double location = opening_ ? 0.0 : conductor_->location();
    if (position == 0 || !(location < 3.0)) {
        rewind();
        return;
    }
    if (position < 0)
        return;
    const qsizetype before = readSongFrom(position - 1, -1);
    if (before < 0) { // the songs before it are still being read: as on the first
        rewind();
        return;
    }
    const bool wasPlaying = isPlayingOrAboutTo() || failedAskedToPlay_;
    transport_->stop();
    openSong(songs_[std::size_t(before)].get(), wasPlaying);
}

void Player::next()
{
    if (!conductor_)
        return;
    const qsizetype position = positionOf(currentSong_);
    const qsizetype after = position < 0 ? -1 : readSongFrom(position + 1, 1);
    if (after < 0)
        return;
    const bool wasPlaying = isPlayingOrAboutTo() || failedAskedToPlay_;
    transport_->stop();
    openSong(songs_[std::size_t(after)].get(), wasPlaying);
}

void Player::doubleClick(int row)
{
    if (!conductor_ || row < 0 || std::size_t(row) >= songs_.size() || songs_[std::size_t(row)]->isBeingRead())
        return;
    transport_->stop();
    openSong(songs_[std::size_t(row)].get(), true);
}

// A song playing goes on from its start once that is read, as after a seek.
void Player::rewind()
{
    const bool playing = !opening_ && transport_->isRunningOrAboutTo();
    transport_->stop();
    conductor_->setLocation(0);
    if (playing)
        transport_->playFromLocation();
}

void Player::toggleRepeatMode()
{
    QString mode = defaults_.stringForKey(Key::playerRepeatMode).value_or(QString());
    if (mode == playerRepeatNone)
        mode = playerRepeatAll;
    else if (mode == playerRepeatAll)
        mode = playerRepeatOne;
    else if (mode == playerRepeatOne)
        mode = playerRepeatNone;
    (void)defaults_.setObject(mode, Key::playerRepeatMode); // a short text always fits a property list
    showRepeatMode();
}

void Player::showRepeatMode()
{
    const QString mode = defaults_.stringForKey(Key::playerRepeatMode).value_or(QString());
    const QString image = ZEPStringWithFormat("Player_repeat_%@", mode);
    window_->repeatModeButton->setProperty("imageName", image);
    window_->repeatModeButton->setText(ZEPLocalizedString(image));
}

void Player::togglePlaylist()
{
    if (isResizingForPlaylist())
        return; // one change at a time
    const bool visible = !defaults_.boolForKey(Key::playerPlaylistVisible);
    const int playlistHeight =
        visible ? int(defaults_.integerForKey(Key::playerPlaylistHeight)) : window_->playlistTable->height();
    // The top edge stays; the window grows or shrinks below it.
    QRect frame = window_->geometry();
    frame.setHeight(frame.height() + (visible ? playlistHeight : -playlistHeight));
    window_->setMinimumHeight(0);
    window_->setMaximumHeight(QWIDGETSIZE_MAX);
    if (visible)
        window_->playlistTable->setVisible(true);
    const auto finish = [this, visible] {
        window_->playlistTable->setVisible(visible);
        (void)defaults_.setObject(visible, Key::playerPlaylistVisible); // a flag always fits a property list
        applyResizeLimits();
        if (window_->isVisible())
            storeFrame();
    };
    if (!window_->isVisible()) {
        window_->setGeometry(frame);
        finish();
        return;
    }
    if (!playlistAnimation_) {
        playlistAnimation_ = new QPropertyAnimation(window_.get(), "geometry", this);
        playlistAnimation_->setDuration(200);
    }
    playlistAnimation_->disconnect(this);
    connect(playlistAnimation_, &QPropertyAnimation::finished, this, finish);
    playlistAnimation_->setStartValue(window_->geometry());
    playlistAnimation_->setEndValue(frame);
    playlistAnimation_->start();
}

void Player::setSongs(std::vector<std::shared_ptr<PlayerSong>> songs)
{
    songs_ = std::move(songs);
    numberSongsFrom(0);
    playlistModel_->reload();
}

void Player::numberSongsFrom(std::size_t position)
{
    for (std::size_t i = position; i < songs_.size(); ++i)
        songs_[i]->setIndex(i + 1);
}

// Only the songs' rows go, a run of neighbours at a time: the other rows
// keep their selection.
void Player::removeSongsAt(const std::vector<qsizetype> &positions)
{
    if (positions.empty())
        return;
    for (std::size_t end = positions.size(); end > 0;) {
        std::size_t first = end - 1;
        while (first > 0 && positions[first - 1] + 1 == positions[first])
            --first;
        playlistModel_->beginRemovingSongs(int(positions[first]), int(positions[end - 1]));
        songs_.erase(songs_.begin() + positions[first], songs_.begin() + positions[end - 1] + 1);
        playlistModel_->endRemovingSongs();
        end = first;
    }
    numberSongsFrom(std::size_t(positions.front()));
    playlistModel_->numbersChangedFrom(int(positions.front()));
}

void Player::updatePlaylist()
{
    playlistStore_->stop();
    QVariantList entries;
    entries.reserve(qsizetype(songs_.size()));
    for (const auto &song : songs_)
        if (!song->storedEntry().isEmpty())
            entries.append(song->storedEntry());
    // The stored songs not listed yet keep their places after the others.
    if (restore_)
        entries.append(restore_->pendingEntries());
    (void)defaults_.setObject(entries, Key::playerPlaylist); // data items always fit a property list
}

void Player::storePlaylistSoon()
{
    if (!playlistStore_->isActive())
        playlistStore_->start();
}

void Player::add()
{
    PlayerAddPanel::open(window_.get(), this, [this](const QList<QUrl> &urls) {
        // The names show as the songs are added, in the playlist.
        if (!defaults_.boolForKey(Key::playerPlaylistVisible))
            togglePlaylist();
        addURLs(urls, [](const std::vector<PlayerSongReader::Failure> &failures) {
            if (const ZEPErrorRef problem = problemOfUnreadSongs(failures))
                problem->alert();
        });
    });
}

std::vector<std::shared_ptr<PlayerSong>> Player::songsToRead(const QList<QUrl> &urls)
{
    std::vector<std::shared_ptr<PlayerSong>> songs;
    songs.reserve(std::size_t(urls.size()));
    for (const QUrl &url : urls)
        songs.push_back(PlayerSong::songToRead(url));
    return songs;
}

void Player::appendSongs(const std::vector<std::shared_ptr<PlayerSong>> &songs)
{
    if (songs.empty())
        return;
    const std::size_t first = songs_.size();
    playlistModel_->beginAppendingSongs(int(first), int(first + songs.size() - 1));
    songs_.insert(songs_.end(), songs.begin(), songs.end());
    numberSongsFrom(first);
    playlistModel_->endAppendingSongs();
}

QList<QUrl> Player::urlsThatFit(const QList<QUrl> &urls) const
{
    const qsizetype listed = qsizetype(songs_.size()) + (restore_ ? restore_->pendingCount() : qsizetype(0));
    const qsizetype room = std::max<qsizetype>(0, PlayerPlaylistRestore::maximumSongs - listed);
    if (urls.size() <= room)
        return urls;
    const QString action =
        ZEPStringWithFormat(ZEPLocalizedString(QStringLiteral("Player_action_adding")), qint64(urls.size()));
    const QString reason = ZEPStringWithFormat(ZEPLocalizedString(QStringLiteral("Player_tooManySongs")),
                                               qint64(PlayerPlaylistRestore::maximumSongs), qint64(urls.size() - room));
    const ZEPErrorRef told = ZEPError::errorWithReason<PlayerSongError>(PlayerSongError::NotRead, action, reason);
    told->log();
    told->alert();
    return urls.first(room);
}

void Player::addURLs(const QList<QUrl> &urls, PlayerSongReader::Done whenRead)
{
    const std::vector<std::shared_ptr<PlayerSong>> added = songsToRead(urlsThatFit(urls));
    std::vector<std::shared_ptr<PlayerSong>> songs = songs_;
    songs.insert(songs.end(), added.begin(), added.end());
    setSongs(std::move(songs));
    updatePlaylist();
    reader_->read(added, std::move(whenRead));
}

ZEPErrorRef Player::problemOfUnreadSongs(const std::vector<PlayerSongReader::Failure> &failures)
{
    if (failures.size() <= 1)
        return failures.empty() ? nullptr : failures.front().error;
    QStringList lines;
    for (const PlayerSongReader::Failure &each : failures) {
        QString reason = each.error ? each.error->localizedFailureReason() : QString();
        if (reason.isEmpty() && each.error)
            reason = each.error->localizedDescription();
        lines.append(ZEPStringWithFormat(ZEPLocalizedString(QStringLiteral("Player_unreadSong")),
                                         ZEPURLExtension::nameInMessages(each.URL), reason));
    }
    const QString action =
        ZEPStringWithFormat(ZEPLocalizedString(QStringLiteral("Player_action_adding")), qint64(failures.size()));
    const QString why = ZEPError::failureReasonForError(PlayerSongError::staticClassName(), PlayerSongError::NotRead);
    return ZEPError::errorWithReason<PlayerSongError>(PlayerSongError::NotRead, action,
                                                      ZEPStringWithFormat(why, ZEPError::bulletedProblems(lines)));
}

// Failures were logged once read; a song no longer in the list is let go.
// The whole batch takes one change of the table and one store.
void Player::songsRead(const PlayerSongReader::Batch &batch)
{
    qsizetype first = -1, last = -1;
    std::vector<qsizetype> unreadable;
    bool store = false;
    for (const PlayerSongReader::Outcome &each : batch) {
        // A restored song not found is told with the others at the end
        // of the restore (PlayerPlaylistRestore).
        if (!each.read && each.song->bookmarkData().isEmpty())
            qWarning("%s", qPrintable(each.error ? each.error->description() : QString()));
        const qsizetype position = positionOf(each.song.get());
        if (position < 0)
            continue;
        // An added song is stored by its bookmark once read, and not at
        // all once it cannot be; a restored one that cannot be read stays
        // stored until the list changes.
        store = store || each.song->bookmarkData().isEmpty();
        if (!each.read) {
            unreadable.push_back(position);
            continue;
        }
        each.song->takeReading(*each.read);
        first = first < 0 ? position : std::min(first, position);
        last = std::max(last, position);
    }
    if (first >= 0)
        playlistModel_->songsChanged(int(first), int(last));
    std::sort(unreadable.begin(), unreadable.end());
    removeSongsAt(unreadable);
    if (store)
        storePlaylistSoon();
}

void Player::remove()
{
    QList<quint64> rows;
    for (const QModelIndex &index : window_->playlistTable->selectionModel()->selectedRows())
        rows.append(quint64(index.row()));
    removeRows(rows);
}

void Player::removeRows(const QList<quint64> &rows)
{
    std::vector<std::shared_ptr<PlayerSong>> kept = songsOutsideRows(songs_, rows);
    const bool currentKept =
        std::any_of(kept.begin(), kept.end(), [this](const auto &song) { return song.get() == currentSong_; });
    if (currentSong_ && !currentKept) {
        stop();
        setCurrentSong(nullptr);
    }
    setSongs(std::move(kept));
    updatePlaylist();
}

bool Player::acceptDrop(const QMimeData &data, quint64 position)
{
    std::vector<std::shared_ptr<PlayerSong>> songs = songs_;
    position = std::min<quint64>(position, songs.size());
    std::vector<std::shared_ptr<PlayerSong>> dropped;
    if (data.hasUrls()) {
        dropped = songsToRead(urlsThatFit(data.urls()));
        songs.insert(songs.begin() + qsizetype(position), dropped.begin(), dropped.end());
    } else if (data.hasFormat(PlayerSongIndexes::pasteboardType)) {
        const std::optional<QList<quint64>> rows =
            PlayerSongIndexes::rows(data.data(PlayerSongIndexes::pasteboardType), songs.size());
        if (!rows)
            return false;
        std::vector<std::shared_ptr<PlayerSong>> moved;
        quint64 before = 0;
        for (quint64 row : *rows) {
            moved.push_back(songs_[row]);
            before += row < position ? 1 : 0;
        }
        std::vector<std::shared_ptr<PlayerSong>> rest = songsOutsideRows(songs, *rows);
        rest.insert(rest.begin() + qsizetype(position - before), moved.begin(), moved.end());
        songs = std::move(rest);
    } else {
        return false;
    }
    setSongs(std::move(songs));
    updatePlaylist();
    reader_->read(dropped);
    return true;
}
