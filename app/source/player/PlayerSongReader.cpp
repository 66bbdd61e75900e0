#include "player/PlayerSongReader.h"

#include "files/formats/ZEPAudioFileReader.h"
#include "foundation/dispatch/ZEPDispatchQueue.h"
#include "foundation/dispatch/ZEPMainQueue.h"

#include <mutex>

namespace {

PlayerSongReader::Reading &playerInstalledReading()
{
    static PlayerSongReader::Reading reading;
    return reading;
}

PlayerSongReader::Opening &playerInstalledOpening()
{
    static PlayerSongReader::Opening opening;
    return opening;
}

std::shared_ptr<ZEPAudioFileReader> playerOpenedFile(const QUrl &url)
{
    return ZEPAudioFileReader::readerWithURL(url);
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

// What the queue's blocks share with the reader: they hold it, so it
// outlives a reader destroyed while a reading is stuck.
class PlayerSongReader::Shared
{
public:
    Shared(Delivery delivery, Reading songReading, Opening fileOpening)
        : reading(std::move(songReading)), opening(std::move(fileOpening)), delivery_(std::move(delivery))
    {
    }

    // Any thread.
    bool isAbandoned()
    {
        std::lock_guard lock(mutex_);
        return abandoned_;
    }
    // The queue: hands the block to the main thread while the reader lives.
    // Under the lock, so the reader cannot go between the look and the hand-over.
    void post(ZEPDispatchBlock block)
    {
        std::lock_guard lock(mutex_);
        if (!abandoned_)
            ZEPMainQueue::async(std::move(block));
    }
    // The queue: keeps what it read (or, with `then`, what follows a
    // `read`) for the main thread, which takes all that is kept at once:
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
        {
            std::lock_guard lock(mutex_);
            abandoned_ = true;
            kept_.clear();
        }
        delivery_ = nullptr; // what it holds of the reader's owner goes with it
    }

    const Reading reading;
    const Opening opening;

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

    std::mutex mutex_;
    bool abandoned_ = false;
    std::vector<Kept> kept_;
    Delivery delivery_;
};

void PlayerSongReader::setReading(Reading reading)
{
    playerInstalledReading() = std::move(reading);
}

void PlayerSongReader::setOpening(Opening opening)
{
    playerInstalledOpening() = std::move(opening);
}

PlayerSongReader::PlayerSongReader(Delivery delivery)
    : shared_(std::make_shared<Shared>(
        std::move(delivery), playerInstalledReading() ? playerInstalledReading() : Reading(&PlayerSong::songReadFrom),
        playerInstalledOpening() ? playerInstalledOpening() : Opening(&playerOpenedFile)))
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
    std::vector<ZEPDispatchBlock> blocks;
    blocks.emplace_back([shared = shared_, url = song.URL(), opened = std::move(opened)] {
        if (shared->isAbandoned())
            return;
        const std::shared_ptr<ZEPAudioFileReader> file = shared->opening(url);
        shared->post([shared, file, opened] {
            if (!shared->isAbandoned())
                opened(file);
        });
    });
    playerRunOnQueueOfItsOwn(QStringLiteral("player opening"), std::move(blocks));
}
