// Fuzz target for the player's stored forms that come from outside: a
// playlist entry's bookmark and the window's stored corner (from the
// defaults file) and the dragged rows' payload (any program can offer the
// private type).
#include "fuzz/ZEPFuzzEntry.h"
#include "player/PlayerSongBookmark.h"
#include "player/PlayerSongIndexes.h"
#include "player/PlayerWindowLayout.h"

#include <QSet>

#include <cmath>
#include <cstdint>
#include <cstdlib>

// Reads one input both ways: a bookmark resolves to an absolute file path
// or to nothing, and payload rows are always distinct rows of the list.
int PlayerSongStoredFormsFuzzOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    if (const std::optional<QUrl> url = PlayerSongBookmark::resolve(bytes))
        if (!url->isLocalFile())
            std::abort();
    const quint64 count = size % 7;
    if (const std::optional<QList<quint64>> rows = PlayerSongIndexes::rows(bytes, count)) {
        const QSet<quint64> distinct(rows->begin(), rows->end());
        if (qsizetype(distinct.size()) != rows->size())
            std::abort();
        for (quint64 row : *rows)
            if (row >= count)
                std::abort();
    }
    // The stored corner of the window: a point of finite numbers or none.
    if (const std::optional<QPointF> point = PlayerWindowLayout::pointFromString(QString::fromUtf8(bytes)))
        if (!std::isfinite(point->x()) || !std::isfinite(point->y()))
            std::abort();
    return 0;
}

ZEP_LIBFUZZER_ENTRY(PlayerSongStoredFormsFuzzOneInput)
