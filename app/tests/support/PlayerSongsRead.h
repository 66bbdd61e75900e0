#pragma once

#include "player/Player.h"
#include "player/PlayerSong.h"
#include "support/EventLoopWait.h"

#include <QList>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>

// The player reads its songs away from the main thread: these wait, with
// the main loop turning, for what was read (or opened) to come back.
namespace playersongsread {

// Whether no song of the playlist is still being read.
inline bool allRead(const Player &player)
{
    return std::none_of(player.songs().begin(), player.songs().end(),
                        [](const auto &song) { return song->isBeingRead(); });
}

inline bool waitUntilAllRead(const Player &player)
{
    return spinMainLoopUntil([&player] { return allRead(player); });
}

// The player opens the file of the song to play away from the main
// thread too: waits until the current song's file is in.
inline bool waitUntilOpened(const Player &player)
{
    return spinMainLoopUntil([&player] { return !player.isOpeningSong(); });
}

// Adds the files as the add panel does and waits until they are read:
// the last failure among them (none when the wait ran out, which fails
// the test).
inline ZEPErrorRef addAndRead(Player &player, const QList<QUrl> &urls)
{
    // Shared: the answer may come after a wait that ran out.
    auto answer = std::make_shared<std::optional<ZEPErrorRef>>();
    player.addURLs(urls, [answer](const std::vector<PlayerSongReader::Failure> &failures) {
        *answer = failures.empty() ? nullptr : failures.back().error;
    });
    EXPECT_TRUE(spinMainLoopUntil([answer] { return answer->has_value(); })) << "the songs were read";
    return answer->value_or(nullptr);
}

} // namespace playersongsread
