#pragma once

#include "player/PlayerSongReader.h"
#include "support/EventLoopWait.h"

#include <QStringList>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

/*
    Holds back the player's readings of chosen files, as a stalled disk
    or network mount would: while the scope lives, players made in it read
    through it, and a reading of a held path waits on its reader's thread
    until `release` (or the scope's end) lets it read the real file. A
    player destroyed meanwhile keeps what its waiting thread needs alive,
    so that thread may finish after the scope.

    A reading held longer than `holdLimit` goes on by itself and is noted
    (`outlasted`): a player that waited for it on the main thread would
    otherwise hang the test, not fail it.
*/
class HeldSongReadings
{
public:
    explicit HeldSongReadings(QStringList heldPaths, std::chrono::seconds holdLimit = std::chrono::seconds(20))
        : gate_(std::make_shared<Gate>())
    {
        gate_->paths = std::move(heldPaths);
        gate_->holdLimit = holdLimit;
        PlayerSongReader::setReading([gate = gate_](const PlayerSong::Source &source, ZEPErrorRef *error) {
            gate->waitIfHeld(source.URL.toLocalFile());
            std::shared_ptr<PlayerSong> read = PlayerSong::songReadFrom(source, error);
            gate->handedOver(read);
            return read;
        });
    }
    ~HeldSongReadings()
    {
        release();
        PlayerSongReader::setReading(nullptr);
    }
    HeldSongReadings(const HeldSongReadings &) = delete;
    HeldSongReadings &operator=(const HeldSongReadings &) = delete;

    void release()
    {
        {
            std::lock_guard lock(gate_->mutex);
            gate_->released = true;
        }
        gate_->changed.notify_all();
    }
    // Waits (turning the main loop) until `count` readings of held paths
    // have begun; false when they did not.
    bool waitUntilHeld(int count) const
    {
        return spinMainLoopUntil([this, count] {
            std::lock_guard lock(gate_->mutex);
            return gate_->held >= count;
        });
    }
    // Waits until every song read through the scope so far has been let go
    // by everyone it was handed to: the player took it or dropped it.
    bool waitUntilLetGo() const
    {
        return spinMainLoopUntil([this] {
            std::lock_guard lock(gate_->mutex);
            return std::all_of(gate_->read.begin(), gate_->read.end(),
                               [](const std::weak_ptr<PlayerSong> &song) { return song.expired(); });
        });
    }
    bool outlasted() const
    {
        std::lock_guard lock(gate_->mutex);
        return gate_->outlasted;
    }

private:
    struct Gate
    {
        void waitIfHeld(const QString &path)
        {
            std::unique_lock lock(mutex);
            if (!paths.contains(path))
                return;
            ++held;
            if (!changed.wait_for(lock, holdLimit, [this] { return released; }))
                outlasted = true;
        }
        void handedOver(const std::shared_ptr<PlayerSong> &song)
        {
            std::lock_guard lock(mutex);
            if (song)
                read.push_back(song);
        }

        QStringList paths;
        std::chrono::seconds holdLimit{};
        std::vector<std::weak_ptr<PlayerSong>> read;
        bool outlasted = false;
        std::mutex mutex;
        std::condition_variable changed;
        bool released = false;
        int held = 0;
    };
    std::shared_ptr<Gate> gate_;
};
