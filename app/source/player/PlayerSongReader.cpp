#include "player/PlayerSongReader.h"

#include "files/bytes/ZEPFileReader.h"
#include "files/formats/ZEPAudioFileContent.h"
#include "files/formats/ZEPAudioFileReader.h"
#include "foundation/dispatch/ZEPDispatchQueue.h"
#include "foundation/dispatch/ZEPMainQueue.h"
#include "foundation/system/ZEPURLExtension.h"
#include "foundation/text/ZEPFormat.h"
#include "foundation/text/ZEPLocalizedString.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>

namespace {

PlayerSongReader::Reading &playerInstalledReading()
{
    static PlayerSongReader::Reading reading;
    return reading;
}

PlayerSongReader::StepWait &playerInstalledStepWait()
{
    static PlayerSongReader::StepWait wait;
    return wait;
}

std::chrono::milliseconds &playerInstalledAnswerLimit()
{
    static std::chrono::milliseconds limit = PlayerSongReader::answerLimit;
    return limit;
}

// Runs the blocks in order on a serial queue of their own, which then ends
// itself from its own thread: nothing waits for a block that a stalled
// file holds.
void playerRunOnQueueOfItsOwn(const QString &name, std::vector<ZEPDispatchBlock> blocks)
{
    auto queue = std::make_shared<ZEPDispatchQueue>(name);
    for (ZEPDispatchBlock &block : blocks)
        queue->async(std::move(block));
    ZEPDispatchQueue &running = *queue;
    running.async([queue = std::move(queue)]() mutable { queue.reset(); });
}

// The volume of a file let go, as noted when it was opened (0 for one read
// through no file reader): asking it again might wait on that volume.
quint64 playerVolumeOf(const ZEPAudioFileReader &file)
{
    const ZEPFileReader *bytes = file.fileContent() ? file.fileContent()->fileReader() : nullptr;
    return bytes ? bytes->volume() : 0;
}

} // namespace

// What the queues' blocks share with the reader: they hold it, so it
// outlives a reader destroyed while a reading is stuck.
class PlayerSongReader::Shared : public std::enable_shared_from_this<Shared>
{
public:
    Shared(Delivery delivery, Reading songReading, StepWait stepWait, std::chrono::milliseconds stepLimit)
        : reading(std::move(songReading)),
          delivery_(std::move(delivery)),
          stepWait_(std::move(stepWait)),
          answerLimit_(stepLimit)
    {
    }

    std::chrono::milliseconds answerLimit() const noexcept { return answerLimit_; }

    // Any thread.
    bool isAbandoned()
    {
        std::lock_guard lock(mutex_);
        return abandoned_;
    }
    // A queue: keeps what it read (or what follows a `read`, or a file
    // opened to play) for the main thread, which takes all that is kept at
    // once: only the first kept since it last took asks it to. A file kept
    // for a reader gone meanwhile is let go.
    static void keep(const std::shared_ptr<Shared> &shared, Kept kept)
    {
        {
            std::lock_guard lock(shared->mutex_);
            if (!shared->abandoned_) {
                shared->kept_.push_back(std::move(kept));
                if (shared->kept_.size() == 1)
                    ZEPMainQueue::async([shared] { shared->deliverKept(); });
                return;
            }
        }
        shared->release(kept.file.takeReader());
    }
    // Main thread. What was kept goes without the mutex held: a file opened
    // meanwhile is let go.
    void abandon()
    {
        std::vector<Kept> dropped;
        {
            std::lock_guard lock(mutex_);
            abandoned_ = true;
            dropped.swap(kept_);
            chosen_.reset();
        }
        for (Kept &each : dropped)
            release(each.file.takeReader());
        delivery_ = nullptr; // what it holds of the reader's owner goes with it
    }

    // Main thread: the newest choice. A file being opened for an earlier
    // choice is not opened again: that opening serves this choice once in.
    // Another file opens at once on a thread of its own, whatever an
    // earlier opening waits for. A file whose volume was told not to
    // answer is told so again at once, and its opening serves the choice
    // once the volume answers.
    void choose(const QUrl &url, Opened opened, NotAnswering notAnswering)
    {
        std::shared_ptr<Worker> running;
        {
            std::lock_guard lock(mutex_);
            chosen_ = url;
            running = openingOf(url);
            if (!running) {
                startOpening(url, std::move(opened), std::move(notAnswering));
                return;
            }
            running->opened = std::move(opened);
            running->notAnswering = notAnswering;
            if (!running->told)
                return;
        }
        // Unless its volume answered meanwhile.
        ZEPMainQueue::async(
            [weak = weak_from_this(), worker = std::weak_ptr<Worker>(running), notAnswering = std::move(notAnswering)] {
                const std::shared_ptr<Shared> shared = weak.lock();
                const std::shared_ptr<Worker> stalled = worker.lock();
                if (shared && stalled && shared->isStillStalled(*stalled))
                    notAnswering(Shared::notAnsweringError(stalled->url));
            });
    }
    // Main thread: the newest choice is let go; its opening stops at its
    // next step and lets its file go.
    void dropChoice()
    {
        std::lock_guard lock(mutex_);
        chosen_.reset();
    }
    // Any thread: closes on the queue of the file's volume.
    void release(std::shared_ptr<ZEPAudioFileReader> file)
    {
        if (!file)
            return;
        const quint64 volume = playerVolumeOf(*file);
        std::lock_guard lock(mutex_);
        Closing &closing = closings_[volume];
        closing.files.push_back(std::move(file));
        startClosingQueue(volume, closing);
    }

    const Reading reading;

private:
    // An opening under way, on a thread of its own, and the choice of its
    // file it serves. Told once its volume has delivered nothing for the
    // answer limit; it goes on for the newest choice of its file.
    struct Worker
    {
        QUrl url;
        // The latest choice of the file, until the file is kept for the
        // main thread, or the choice is overtaken once the opening was told.
        Opened opened;
        NotAnswering notAnswering;
        // When the opening last moved on: a step begun, a piece read.
        std::chrono::steady_clock::time_point lastProgress;
        bool told = false;
    };
    // The files let go on one volume, closed one after the other on a
    // thread that runs while there are some.
    struct Closing
    {
        std::vector<std::shared_ptr<ZEPAudioFileReader>> files;
        bool runs = false;
    };

    static ZEPErrorRef notAnsweringError(const QUrl &url)
    {
        return ZEPError::errorWithCode<PlayerSongError>(
            PlayerSongError::NotAnswering,
            ZEPStringWithFormat(ZEPLocalizedString(QStringLiteral("PlayerSongReader_action_opening")),
                                ZEPURLExtension::nameInMessages(url)));
    }

    // Main thread: the songs still handed in go out as one batch, up to
    // each `then` or file opened, which follows them. A file not handed
    // over (the reader went meanwhile, maybe in this delivery) is let go.
    void deliverKept()
    {
        std::vector<Kept> taken;
        {
            std::lock_guard lock(mutex_);
            taken.swap(kept_);
        }
        Batch batch;
        const auto deliverBatch = [this, &batch] {
            // A copy: the delivery may let the reader go, and this with it.
            if (const Delivery delivery = delivery_; !batch.empty() && delivery && !isAbandoned())
                delivery(batch);
            batch.clear();
        };
        for (Kept &each : taken) {
            if (each.opened) {
                deliverBatch();
                if (!isAbandoned())
                    each.opened(std::move(each.file), each.error);
            } else if (each.then) {
                deliverBatch();
                if (!isAbandoned())
                    each.then();
            } else if (std::shared_ptr<PlayerSong> song = each.song.lock()) {
                batch.push_back({std::move(song), std::move(each.read), std::move(each.error)});
            }
        }
        deliverBatch();
        for (Kept &each : taken)
            release(each.file.takeReader());
    }

    // Under the lock: the running opening of the file, if any.
    std::shared_ptr<Worker> openingOf(const QUrl &url) const
    {
        const auto found =
            std::find_if(workers_.begin(), workers_.end(), [&url](const auto &each) { return each->url == url; });
        return found == workers_.end() ? nullptr : *found;
    }
    // Main thread: whether the opening still runs, told not to answer.
    bool isStillStalled(const Worker &worker)
    {
        std::lock_guard lock(mutex_);
        return !abandoned_ && worker.told && openingOf(worker.url).get() == &worker;
    }
    // Under the lock: the file opens on a thread of its own, which ends
    // with the opening; the answer limit runs from now.
    void startOpening(const QUrl &url, Opened opened, NotAnswering notAnswering)
    {
        auto worker = std::make_shared<Worker>();
        worker->url = url;
        worker->opened = std::move(opened);
        worker->notAnswering = std::move(notAnswering);
        worker->lastProgress = std::chrono::steady_clock::now();
        workers_.push_back(worker);
        std::vector<ZEPDispatchBlock> blocks;
        blocks.emplace_back([shared = shared_from_this(), worker] { shared->open(worker); });
        playerRunOnQueueOfItsOwn(QStringLiteral("player opening"), std::move(blocks));
        checkAnsweredAfter(answerLimit_, worker);
    }
    // Under the lock: files let go close on a queue of their volume's, so
    // a close that a stalled volume holds never holds the next opening,
    // nor a close on another volume.
    void startClosingQueue(quint64 volume, Closing &closing)
    {
        if (closing.runs)
            return;
        closing.runs = true;
        std::vector<ZEPDispatchBlock> blocks;
        blocks.emplace_back([shared = shared_from_this(), volume] {
            while (shared->runNextClosing(volume)) {}
        });
        playerRunOnQueueOfItsOwn(QStringLiteral("player closing"), std::move(blocks));
    }
    // The closing queue's next step; false once there is nothing left to do
    // on its volume.
    bool runNextClosing(quint64 volume)
    {
        std::unique_lock lock(mutex_);
        const auto closing = closings_.find(volume);
        if (closing == closings_.end())
            return false;
        if (closing->second.files.empty()) {
            closings_.erase(closing);
            return false;
        }
        std::shared_ptr<ZEPAudioFileReader> file = std::move(closing->second.files.back());
        closing->second.files.pop_back();
        lock.unlock();
        close(std::move(file));
        return true;
    }
    // Whether the opening still serves the newest choice, for a reader
    // that is still there.
    bool isWanted(const Worker &worker)
    {
        std::lock_guard lock(mutex_);
        return chosen_ == worker.url && !abandoned_;
    }
    void waitBefore(Step step, const QUrl &url, const std::shared_ptr<ZEPAudioFileReader> &file) const
    {
        if (stepWait_)
            stepWait_(step, url, file);
    }
    // Opening thread: the opening moves on, and the answer limit starts
    // again.
    void progress(const std::shared_ptr<Worker> &worker, Step step, const std::shared_ptr<ZEPAudioFileReader> &file)
    {
        {
            std::lock_guard lock(mutex_);
            worker->lastProgress = std::chrono::steady_clock::now();
        }
        waitBefore(step, worker->url, file);
    }
    // Opening thread. Steps stop once the newest choice is another file's;
    // a choice of this file made meanwhile opens it again.
    void open(const std::shared_ptr<Worker> &worker)
    {
        ZEPErrorRef error;
        progress(worker, Step::opening, nullptr);
        ZEPPreparedAudioFile file(ZEPAudioFileReader::readerWithURL(worker->url, &error));
        const bool stopped = file.reader() && !isWanted(*worker);
        if (file.reader() && !stopped) {
            progress(worker, Step::volume, file.reader());
            file.askVolume();
        }
        const bool stoppedAfterVolume = stopped || (file.reader() && !isWanted(*worker));
        if (file.reader() && !stoppedAfterVolume) {
            progress(worker, Step::firstBuffer, file.reader());
            file.readFirstBuffer([this, &worker, &file] { progress(worker, Step::firstBufferPiece, file.reader()); });
        }
        Opened opened;
        {
            std::lock_guard lock(mutex_);
            workers_.erase(std::find(workers_.begin(), workers_.end(), worker));
            if (chosen_ == worker->url && !abandoned_) {
                if (stoppedAfterVolume) { // chosen again after its steps stopped
                    startOpening(worker->url, std::exchange(worker->opened, nullptr),
                                 std::exchange(worker->notAnswering, nullptr));
                } else {
                    opened = std::exchange(worker->opened, nullptr);
                    chosen_.reset();
                }
            }
            worker->opened = nullptr;
            worker->notAnswering = nullptr;
        }
        // Not handed over: closed where every file let go is, so a close
        // that a stalled volume holds never holds the next choice.
        if (!opened) {
            release(file.takeReader());
            return;
        }
        // Handed over as what follows the songs read so far: the callback
        // takes the file, which is never closed on the main thread (a reader
        // gone meanwhile lets it go).
        Kept opening;
        opening.file = std::move(file);
        opening.error = error;
        opening.opened = std::move(opened);
        keep(shared_from_this(), std::move(opening));
    }
    void checkAnsweredAfter(std::chrono::steady_clock::duration wait, const std::shared_ptr<Worker> &worker)
    {
        ZEPMainQueue::asyncAfter(std::chrono::duration<double>(wait).count(), [weak = weak_from_this(), worker] {
            if (const std::shared_ptr<Shared> shared = weak.lock())
                shared->checkAnswered(worker);
        });
    }
    // Main thread: the choice an opening that has not moved on for the
    // answer limit serves is told that the file's volume does not answer,
    // the newest or not (the song was chosen and never came). The newest
    // one waits on: the opening goes on once the volume answers. An
    // overtaken one is let go. One that moved on is looked at again once
    // the limit has passed since.
    void checkAnswered(const std::shared_ptr<Worker> &worker)
    {
        NotAnswering tell;
        {
            std::lock_guard lock(mutex_);
            if (abandoned_ || worker->told || openingOf(worker->url) != worker)
                return;
            const auto still = std::chrono::steady_clock::now() - worker->lastProgress;
            if (still < answerLimit_) {
                checkAnsweredAfter(answerLimit_ - still, worker);
                return;
            }
            worker->told = true;
            tell = worker->notAnswering;
            if (chosen_ != worker->url) {
                worker->opened = nullptr;
                worker->notAnswering = nullptr;
            }
        }
        if (tell)
            tell(notAnsweringError(worker->url));
    }
    void close(std::shared_ptr<ZEPAudioFileReader> file) const
    {
        if (!file)
            return;
        waitBefore(Step::release, file->URL(), file);
        file.reset();
    }

    std::mutex mutex_;
    bool abandoned_ = false;
    std::vector<Kept> kept_;
    Delivery delivery_;
    const StepWait stepWait_;
    const std::chrono::milliseconds answerLimit_;
    // The file of the newest choice, until its opening hands it over or
    // is let go.
    std::optional<QUrl> chosen_;
    // The openings under way, told ones too, until they end.
    std::vector<std::shared_ptr<Worker>> workers_;
    // The files let go, by their volume.
    std::map<quint64, Closing> closings_;
};

void PlayerSongReader::setReading(Reading reading)
{
    playerInstalledReading() = std::move(reading);
}

void PlayerSongReader::setStepWait(StepWait wait)
{
    playerInstalledStepWait() = std::move(wait);
}

void PlayerSongReader::setAnswerLimit(std::chrono::milliseconds limit)
{
    playerInstalledAnswerLimit() = limit > std::chrono::milliseconds::zero() ? limit : answerLimit;
}

PlayerSongReader::PlayerSongReader(Delivery delivery)
    : shared_(std::make_shared<Shared>(
        std::move(delivery), playerInstalledReading() ? playerInstalledReading() : Reading(&PlayerSong::songReadFrom),
        playerInstalledStepWait(), playerInstalledAnswerLimit()))
{
}

std::chrono::milliseconds PlayerSongReader::notAnsweringAfter() const
{
    return shared_->answerLimit();
}

PlayerSongReader::~PlayerSongReader()
{
    shared_->abandon();
}

void PlayerSongReader::read(const std::vector<std::shared_ptr<PlayerSong>> &songs, Done done)
{
    if (songs.empty() && !done)
        return;
    std::vector<ZEPDispatchBlock> blocks;
    blocks.reserve(songs.size() + 1);
    // Only the queue's thread touches them, one block at a time.
    auto failures = std::make_shared<std::vector<Failure>>();
    for (const auto &song : songs) {
        blocks.emplace_back(
            [shared = shared_, failures, song = std::weak_ptr<PlayerSong>(song), source = song->source()] {
                if (shared->isAbandoned())
                    return;
                ZEPErrorRef error;
                std::shared_ptr<PlayerSong> read = shared->reading(source, &error);
                if (!read)
                    failures->push_back({source.URL, error});
                Kept kept;
                kept.song = song;
                kept.read = std::move(read);
                kept.error = error;
                Shared::keep(shared, std::move(kept));
            });
    }
    if (done)
        blocks.emplace_back([shared = shared_, failures, done = std::move(done)] {
            Kept kept;
            kept.then = [failures = *failures, done] { done(failures); };
            Shared::keep(shared, std::move(kept));
        });
    playerRunOnQueueOfItsOwn(QStringLiteral("player songs"), std::move(blocks));
}

void PlayerSongReader::open(const PlayerSong &song, Opened opened, NotAnswering notAnswering)
{
    shared_->choose(song.URL(), std::move(opened), std::move(notAnswering));
}

void PlayerSongReader::dropChoice()
{
    shared_->dropChoice();
}

void PlayerSongReader::release(std::shared_ptr<ZEPAudioFileReader> file)
{
    shared_->release(std::move(file));
}
