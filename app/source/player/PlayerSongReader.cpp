#include "player/PlayerSongReader.h"

#include "files/formats/ZEPAudioFileReader.h"
#include "foundation/dispatch/ZEPDispatchQueue.h"
#include "foundation/dispatch/ZEPMainQueue.h"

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
    Shared(Delivery delivery, Reading songReading, StepWait stepWait)
        : reading(std::move(songReading)), delivery_(std::move(delivery)), stepWait_(std::move(stepWait))
    {
    }

    // Any thread.
    bool isAbandoned()
    {
        std::lock_guard lock(mutex_);
        return abandoned_;
    }
    // A queue: keeps what it read (or, with `then`, what follows a `read`,
    // or a file opened to play) for the main thread, which takes all that is kept at once:
    // only the first kept since it last took asks it to.
    static void keep(const std::shared_ptr<Shared> &shared, Kept kept)
    {
        std::lock_guard lock(shared->mutex_);
        if (shared->abandoned_)
            return;
        shared->kept_.push_back(std::move(kept));
        if (shared->kept_.size() == 1)
            ZEPMainQueue::async([shared] { shared->deliverKept(); });
    }
    void abandon()
    {
        std::optional<Choice> notBegun;
        {
            std::lock_guard lock(mutex_);
            abandoned_ = true;
            kept_.clear();
            notBegun = std::exchange(choice_, std::nullopt);
        }
        delivery_ = nullptr; // what it holds of the reader's owner goes with it
    }

    // Main thread: the newest choice replaces one not yet begun.
    void choose(const QUrl &url, Opened opened)
    {
        std::optional<Choice> replaced;
        std::lock_guard lock(mutex_);
        replaced = std::exchange(choice_, Choice{url, std::move(opened)});
        startOpeningQueue();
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
    // Main thread: the songs still handed in go out as one batch, up to
    // each `then`, which follows them.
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
            if (each.then) {
                deliverBatch();
                if (!isAbandoned())
                    each.then();
            } else if (std::shared_ptr<PlayerSong> song = each.song.lock()) {
                batch.push_back({std::move(song), std::move(each.read), std::move(each.error)});
            }
        }
        deliverBatch();
    }

    struct Choice
    {
        QUrl url;
        Opened opened;
    };

    // Under the lock: one opening queue at a time, which ends once it finds
    // no choice left.
    void startOpeningQueue()
    {
        startQueueOnce(openingQueueRuns_, QStringLiteral("player opening"), &Shared::runNextOpening);
    }
    // Under the lock: files let go close on a queue of their own, so a
    // close that a stalled volume holds never holds the next opening.
    void startClosingQueue()
    {
        startQueueOnce(closingQueueRuns_, QStringLiteral("player closing"), &Shared::runNextClosing);
    }
    void startQueueOnce(bool &runs, const QString &name, bool (Shared::*runNext)())
    {
        if (runs)
            return;
        runs = true;
        std::vector<ZEPDispatchBlock> blocks;
        blocks.emplace_back([shared = shared_from_this(), runNext] {
            while (((*shared).*runNext)()) {}
        });
        playerRunOnQueueOfItsOwn(name, std::move(blocks));
    }
    // The opening queue's next step; false once there is nothing left to do.
    bool runNextOpening()
    {
        std::unique_lock lock(mutex_);
        if (!choice_) {
            openingQueueRuns_ = false;
            return false;
        }
        Choice choice = std::move(*choice_);
        choice_.reset();
        lock.unlock();
        open(std::move(choice));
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
    // Whether a newer choice came, or the reader went, since the opening began.
    bool isOvertaken()
    {
        std::lock_guard lock(mutex_);
        return choice_.has_value() || abandoned_;
    }
    void waitBefore(Step step, const QUrl &url, const std::shared_ptr<ZEPAudioFileReader> &file) const
    {
        if (stepWait_)
            stepWait_(step, url, file);
    }
    void open(Choice choice)
    {
        ZEPErrorRef error;
        waitBefore(Step::opening, choice.url, nullptr);
        ZEPPreparedAudioFile file(ZEPAudioFileReader::readerWithURL(choice.url, &error));
        if (file.reader() && !isOvertaken()) {
            waitBefore(Step::volume, choice.url, file.reader());
            file.askVolume();
        }
        if (file.reader() && !isOvertaken()) {
            waitBefore(Step::firstBuffer, choice.url, file.reader());
            file.readFirstBuffer();
        }
        if (isOvertaken()) {
            close(file.takeReader());
            return;
        }
        // Handed over as what follows the songs read so far: the callback
        // takes the file, which is never closed on the main thread (a reader
        // gone meanwhile leaves it to this thread).
        Kept opening;
        opening.then = [file = std::move(file), error, opened = std::move(choice.opened)]() mutable {
            opened(std::exchange(file, {}), error);
        };
        keep(shared_from_this(), std::move(opening));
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
    std::optional<Choice> choice_;
    std::vector<std::shared_ptr<ZEPAudioFileReader>> released_;
    bool openingQueueRuns_ = false;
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

PlayerSongReader::PlayerSongReader(Delivery delivery)
    : shared_(std::make_shared<Shared>(
        std::move(delivery), playerInstalledReading() ? playerInstalledReading() : Reading(&PlayerSong::songReadFrom),
        playerInstalledStepWait()))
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
                Shared::keep(shared, {song, std::move(read), error, {}});
            });
    }
    if (done)
        blocks.emplace_back([shared = shared_, failures, done = std::move(done)] {
            Shared::keep(shared, {{}, {}, {}, [failures = *failures, done] { done(failures); }});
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
