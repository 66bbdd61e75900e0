#pragma once

#include "files/formats/ZEPAudioFileReader.h"
#include "player/PlayerSongReader.h"
#include "support/EventLoopWait.h"
#include "support/HeldAudioFileReads.h"

#include <QStringList>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

/*
    Holds back the player's readings of chosen files, as a stalled disk
    or network mount would: while the scope lives, players made in it read
    through it, and a reading of a held path waits on its reader's thread
    until `release` (or the scope's end) lets it read the real file. A
    player destroyed meanwhile keeps what its waiting thread needs alive,
    so that thread may finish after the scope.

    Another step holds the files to play instead, the songs' readings going
    on: their opening, the question of their volume, the reading of their
    first buffer, or their closing once the player lets them go:

        HeldSongReadings held({path}, HeldSongReadings::Step::volume);

    Several steps may be held at once and let go one by one (`release`
    of a step): an opening held at its first buffer, then at its closing.
    `Step::firstBufferPiece` holds each piece of the first buffer after
    the first one.

    Paced (`pace`), each held step waits that long and goes on by itself,
    as a slow volume that keeps delivering does:

        HeldSongReadings held({path}, {Step::firstBuffer, Step::firstBufferPiece});
        held.pace(std::chrono::milliseconds(100));

    A scope made on an open file holds that file's reads from then on, as
    a volume that stops answering while the file plays would: the reads
    into the file playback generator's buffers (a seek's, the prefetch),
    also of a player made before it:

        HeldSongReadings held(player->generator()->audioFile());

    A reading held longer than `holdLimit` goes on by itself and is noted
    (`outlasted`): a player that waited for it on the main thread would
    otherwise hang the test, not fail it.
*/
class HeldSongReadings
{
public:
    enum class Step
    {
        reading,
        opening,
        volume,
        firstBuffer,
        firstBufferPiece,
        release
    };

    explicit HeldSongReadings(QStringList heldPaths, Step step = Step::reading,
                              std::chrono::seconds holdLimit = std::chrono::seconds(20))
        : HeldSongReadings(std::move(heldPaths), std::vector<Step>{step}, holdLimit)
    {
    }
    // Several steps of opening a file; `reading` is held alone.
    HeldSongReadings(QStringList heldPaths, const std::vector<Step> &steps,
                     std::chrono::seconds holdLimit = std::chrono::seconds(20))
        : gate_(std::make_shared<Gate>()), reading_(steps == std::vector<Step>{Step::reading})
    {
        gate_->paths = std::move(heldPaths);
        gate_->holdLimit = holdLimit;
        if (!reading_) {
            PlayerSongReader::setStepWait([gate = gate_, steps](PlayerSongReader::Step reached, const QUrl &url,
                                                                const std::shared_ptr<ZEPAudioFileReader> &file) {
                const QString path = url.toLocalFile();
                // Each file of a held path opened is followed until it is let go.
                if (file && gate->paths.contains(path))
                    gate->handedOver(file, false);
                const Step step = heldStep(reached);
                if (std::find(steps.begin(), steps.end(), step) != steps.end() && gate->waitIfHeld(path, step))
                    gate->handedOver(nullptr, true);
            });
            return;
        }
        PlayerSongReader::setReading([gate = gate_](const PlayerSong::Source &source, ZEPErrorRef *error) {
            const bool wasHeld = gate->waitIfHeld(source.URL.toLocalFile(), Step::reading);
            std::shared_ptr<PlayerSong> read = PlayerSong::songReadFrom(source, error);
            gate->handedOver(read, wasHeld);
            return read;
        });
    }
    // The reads of an open file, held from now on.
    explicit HeldSongReadings(const std::shared_ptr<ZEPAudioFileReader> &playing,
                              std::chrono::seconds holdLimit = std::chrono::seconds(20))
        : gate_(std::make_shared<Gate>()), reading_(false)
    {
        const QString path = playing ? playing->URL().toLocalFile() : QString();
        gate_->paths = {path};
        gate_->holdLimit = holdLimit;
        playing_.emplace(playing, [gate = gate_, path](qint64) {
            gate->handedOver(nullptr, gate->waitIfHeld(path, Step::reading));
        });
    }
    ~HeldSongReadings()
    {
        release();
        if (reading_)
            PlayerSongReader::setReading(nullptr);
        else if (!playing_)
            PlayerSongReader::setStepWait(nullptr);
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
    // Lets go the holds of one step only, and those to come.
    void release(Step step)
    {
        {
            std::lock_guard lock(gate_->mutex);
            gate_->releasedSteps.push_back(step);
        }
        gate_->changed.notify_all();
    }
    // From now on, each held step waits `each` and goes on by itself.
    void pace(std::chrono::milliseconds each)
    {
        std::lock_guard lock(gate_->mutex);
        gate_->pace = each;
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
    // How many readings of held paths have begun, held or (once released)
    // not.
    int begun() const
    {
        std::lock_guard lock(gate_->mutex);
        return gate_->held;
    }
    // Waits until every held reading has ended and every song read through
    // the scope so far (every file of a held path opened) has been let go
    // by everyone it was handed to: the player took it or dropped it.
    bool waitUntilLetGo() const
    {
        return spinMainLoopUntil([this] {
            std::lock_guard lock(gate_->mutex);
            return gate_->ended == gate_->held
                   && std::all_of(gate_->read.begin(), gate_->read.end(),
                                  [](const std::weak_ptr<const void> &what) { return what.expired(); });
        });
    }
    bool outlasted() const
    {
        std::lock_guard lock(gate_->mutex);
        return gate_->outlasted;
    }

private:
    static Step heldStep(PlayerSongReader::Step step)
    {
        switch (step) {
        case PlayerSongReader::Step::volume:
            return Step::volume;
        case PlayerSongReader::Step::firstBuffer:
            return Step::firstBuffer;
        case PlayerSongReader::Step::firstBufferPiece:
            return Step::firstBufferPiece;
        case PlayerSongReader::Step::release:
            return Step::release;
        default:
            return Step::opening;
        }
    }

    struct Gate
    {
        // Whether the path is held.
        bool waitIfHeld(const QString &path, Step step)
        {
            std::unique_lock lock(mutex);
            if (!paths.contains(path))
                return false;
            ++held;
            if (pace > std::chrono::milliseconds::zero()) {
                // Not a release: the wait runs out.
                (void)changed.wait_for(lock, pace, [this] { return released; });
                return true;
            }
            if (!changed.wait_for(lock, holdLimit, [this, step] {
                    return released
                           || std::find(releasedSteps.begin(), releasedSteps.end(), step) != releasedSteps.end();
                }))
                outlasted = true;
            return true;
        }
        void handedOver(const std::shared_ptr<const void> &what, bool wasHeld)
        {
            std::lock_guard lock(mutex);
            if (what)
                read.push_back(what);
            ended += wasHeld ? 1 : 0;
        }

        QStringList paths;
        std::chrono::seconds holdLimit{};
        std::chrono::milliseconds pace{0};
        std::vector<std::weak_ptr<const void>> read;
        bool outlasted = false;
        std::mutex mutex;
        std::condition_variable changed;
        bool released = false;
        std::vector<Step> releasedSteps;
        int held = 0;
        int ended = 0;
    };
    std::shared_ptr<Gate> gate_;
    bool reading_;
    std::optional<HeldAudioFileReads> playing_;
};
