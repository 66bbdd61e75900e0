#include "player/PlayerSongReader.h"

#include "files/formats/ZEPAudioFileReader.h"
#include "foundation/dispatch/ZEPDispatchQueue.h"
#include "foundation/dispatch/ZEPMainQueue.h"
#include "foundation/system/ZEPURLExtension.h"
#include "foundation/text/ZEPFormat.h"
#include "foundation/text/ZEPLocalizedString.h"

#include <algorithm>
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
        std::optional<Choice> notBegun;
        std::vector<Kept> dropped;
        {
            std::lock_guard lock(mutex_);
            abandoned_ = true;
            dropped.swap(kept_);
            notBegun = std::exchange(choice_, std::nullopt);
        }
        for (Kept &each : dropped)
            release(each.file.takeReader());
        delivery_ = nullptr; // what it holds of the reader's owner goes with it
    }

    // Main thread: the newest choice replaces one not yet begun. A file
    // whose opening was let go, its volume not answering, is not opened
    // again until that opening ends: the choice is told at once.
    void choose(const QUrl &url, Opened opened)
    {
        std::optional<Choice> replaced;
        {
            std::lock_guard lock(mutex_);
            replaced = std::exchange(choice_, std::nullopt);
            if (std::find(stuck_.begin(), stuck_.end(), url) == stuck_.end()) {
                choice_ = Choice{url, std::move(opened)};
                startOpeningQueue();
                return;
            }
        }
        ZEPMainQueue::async([weak = weak_from_this(), url, opened = std::move(opened)] {
            if (const std::shared_ptr<Shared> shared = weak.lock(); shared && !shared->isAbandoned())
                opened({}, notAnswering(url));
        });
    }
    // Any thread.
    void release(std::shared_ptr<ZEPAudioFileReader> file)
    {
        if (!file)
            return;
        std::lock_guard lock(mutex_);
        released_.push_back(std::move(file));
        startClosingQueue();
    }

    const Reading reading;

private:
    struct Choice
    {
        QUrl url;
        Opened opened;
    };
    // An opening thread and the opening it runs. Let go once a step of it
    // outlasts the answer limit: it ends with that opening, and the
    // choices after it open on a thread of their own.
    struct Worker
    {
        QUrl url;
        // Until the file is kept for the main thread or the opening is told
        // not to answer.
        Opened opened;
        // Steps begun, and the end: a check of one step sees whether it is
        // still under way.
        quint64 steps = 0;
        bool letGo = false;
    };

    static ZEPErrorRef notAnswering(const QUrl &url)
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

    // Under the lock: one opening thread at a time (besides those let go),
    // which ends once it finds no choice left.
    void startOpeningQueue()
    {
        if (worker_)
            return;
        worker_ = std::make_shared<Worker>();
        std::vector<ZEPDispatchBlock> blocks;
        blocks.emplace_back([shared = shared_from_this(), worker = worker_] {
            while (shared->runNextOpening(worker)) {}
        });
        playerRunOnQueueOfItsOwn(QStringLiteral("player opening"), std::move(blocks));
    }
    // Under the lock: files let go close on a queue of their own, so a
    // close that a stalled volume holds never holds the next opening.
    void startClosingQueue()
    {
        if (closingQueueRuns_)
            return;
        closingQueueRuns_ = true;
        std::vector<ZEPDispatchBlock> blocks;
        blocks.emplace_back([shared = shared_from_this()] {
            while (shared->runNextClosing()) {}
        });
        playerRunOnQueueOfItsOwn(QStringLiteral("player closing"), std::move(blocks));
    }
    // The opening thread's next step; false once it is let go or finds
    // nothing left to do.
    bool runNextOpening(const std::shared_ptr<Worker> &worker)
    {
        std::unique_lock lock(mutex_);
        if (worker->letGo || !choice_) {
            if (worker_ == worker)
                worker_.reset();
            return false;
        }
        worker->url = choice_->url;
        worker->opened = std::move(choice_->opened);
        choice_.reset();
        lock.unlock();
        open(worker);
        return true;
    }
    // The closing queue's next step; false once there is nothing left to do.
    bool runNextClosing()
    {
        std::unique_lock lock(mutex_);
        if (released_.empty()) {
            closingQueueRuns_ = false;
            return false;
        }
        std::shared_ptr<ZEPAudioFileReader> file = std::move(released_.back());
        released_.pop_back();
        lock.unlock();
        close(std::move(file));
        return true;
    }
    // Whether a newer choice came, the reader went or the opening was let
    // go since it began.
    bool isOvertaken(const Worker &worker)
    {
        std::lock_guard lock(mutex_);
        return choice_.has_value() || abandoned_ || worker.letGo;
    }
    void waitBefore(Step step, const QUrl &url, const std::shared_ptr<ZEPAudioFileReader> &file) const
    {
        if (stepWait_)
            stepWait_(step, url, file);
    }
    // Opening thread: a step that has not ended once the answer limit has
    // passed lets its opening go.
    void beginStep(const std::shared_ptr<Worker> &worker, Step step, const std::shared_ptr<ZEPAudioFileReader> &file)
    {
        quint64 steps = 0;
        {
            std::lock_guard lock(mutex_);
            steps = ++worker->steps;
        }
        ZEPMainQueue::asyncAfter(std::chrono::duration<double>(answerLimit_).count(),
                                 [weak = weak_from_this(), worker, steps] {
                                     if (const std::shared_ptr<Shared> shared = weak.lock())
                                         shared->checkAnswered(worker, steps);
                                 });
        waitBefore(step, worker->url, file);
    }
    void open(const std::shared_ptr<Worker> &worker)
    {
        ZEPErrorRef error;
        beginStep(worker, Step::opening, nullptr);
        ZEPPreparedAudioFile file(ZEPAudioFileReader::readerWithURL(worker->url, &error));
        if (file.reader() && !isOvertaken(*worker)) {
            beginStep(worker, Step::volume, file.reader());
            file.askVolume();
        }
        if (file.reader() && !isOvertaken(*worker)) {
            beginStep(worker, Step::firstBuffer, file.reader());
            file.readFirstBuffer();
        }
        Opened opened;
        {
            std::lock_guard lock(mutex_);
            ++worker->steps;
            if (worker->letGo)
                stuck_.erase(std::find(stuck_.begin(), stuck_.end(), worker->url));
            else if (!choice_ && !abandoned_)
                opened = std::move(worker->opened);
            worker->opened = nullptr;
        }
        // Overtaken: closed where every file let go is, so a close that a
        // stalled volume holds never holds the next choice.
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
    // Main thread: the opening whose step `steps` still runs is let go, and
    // the choice that comes back told that the file's volume does not
    // answer, overtaken or not (it waited behind it). A choice waiting
    // opens on a thread of its own.
    void checkAnswered(const std::shared_ptr<Worker> &worker, quint64 steps)
    {
        Opened opened;
        QUrl url;
        {
            std::lock_guard lock(mutex_);
            if (abandoned_ || worker->letGo || worker->steps != steps)
                return;
            worker->letGo = true;
            url = worker->url;
            opened = std::exchange(worker->opened, nullptr);
            stuck_.push_back(url);
            if (worker_ == worker) {
                worker_.reset();
                if (choice_)
                    startOpeningQueue();
            }
        }
        if (opened)
            opened({}, notAnswering(url));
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
    std::optional<Choice> choice_;
    // The opening thread that takes the choices, null when none runs.
    std::shared_ptr<Worker> worker_;
    // The files of the openings let go that have not ended.
    std::vector<QUrl> stuck_;
    std::vector<std::shared_ptr<ZEPAudioFileReader>> released_;
    bool closingQueueRuns_ = false;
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

void PlayerSongReader::open(const PlayerSong &song, Opened opened)
{
    shared_->choose(song.URL(), std::move(opened));
}

void PlayerSongReader::release(std::shared_ptr<ZEPAudioFileReader> file)
{
    shared_->release(std::move(file));
}
