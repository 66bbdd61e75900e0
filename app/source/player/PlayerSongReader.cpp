#include "player/PlayerSongReader.h"

#include "foundation/dispatch/ZEPDispatchQueue.h"
#include "foundation/dispatch/ZEPMainQueue.h"

#include <mutex>

namespace {

PlayerSongReader::Reading &playerInstalledReading()
{
    static PlayerSongReader::Reading reading;
    return reading;
}

} // namespace

// What the queue's blocks share with the reader: they hold it, so it
// outlives a reader destroyed while a reading is stuck.
class PlayerSongReader::Shared
{
public:
    Shared(Delivery delivery, Reading songReading) : reading(std::move(songReading)), delivery_(std::move(delivery)) {}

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
    // Main thread.
    void deliver(const std::weak_ptr<PlayerSong> &song, const std::shared_ptr<PlayerSong> &read,
                 const ZEPErrorRef &error)
    {
        const std::shared_ptr<PlayerSong> handedIn = song.lock();
        if (handedIn && !isAbandoned())
            delivery_(handedIn, read, error);
    }
    void abandon()
    {
        {
            std::lock_guard lock(mutex_);
            abandoned_ = true;
        }
        delivery_ = nullptr; // what it holds of the reader's owner goes with it
    }

    const Reading reading;

private:
    std::mutex mutex_;
    bool abandoned_ = false;
    Delivery delivery_;
};

void PlayerSongReader::setReading(Reading reading)
{
    playerInstalledReading() = std::move(reading);
}

PlayerSongReader::PlayerSongReader(Delivery delivery)
    : shared_(std::make_shared<Shared>(
        std::move(delivery), playerInstalledReading() ? playerInstalledReading() : Reading(&PlayerSong::songReadFrom)))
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
    auto queue = std::make_shared<ZEPDispatchQueue>(QStringLiteral("player songs"));
    // Only the queue's thread touches it, one block at a time.
    auto lastFailure = std::make_shared<ZEPErrorRef>();
    for (const auto &song : songs) {
        queue->async([shared = shared_, lastFailure, song = std::weak_ptr<PlayerSong>(song), source = song->source()] {
            if (shared->isAbandoned())
                return;
            ZEPErrorRef error;
            const std::shared_ptr<PlayerSong> read = shared->reading(source, &error);
            if (!read)
                *lastFailure = error;
            shared->post([shared, song, read, error] { shared->deliver(song, read, error); });
        });
    }
    if (done)
        queue->async([shared = shared_, lastFailure, done = std::move(done)] {
            shared->post([shared, failure = *lastFailure, done] {
                if (!shared->isAbandoned())
                    done(failure);
            });
        });
    // The queue ends itself, from its own thread, once its songs are read:
    // nothing waits for a reading that a stalled file holds.
    ZEPDispatchQueue &running = *queue;
    running.async([queue = std::move(queue)]() mutable { queue.reset(); });
}
