#pragma once

#include <QVariantMap>

class ZEPFileReader;

/*
    APEv2 tags at the end of a file, read into the metadata dictionary
    through the key map's "ape" names (item keys are matched in lower
    case). Text items are UTF-8; binary items become byte data.

    The footer's tag size and item count and every item's sizes are
    checked against the bytes the tag holds: a damaged tag gives the items
    before the damage. Pure function of its arguments; any thread.
*/
namespace ZEPAPETag {

constexpr quint32 FooterLength = 32;
constexpr quint32 LongestKey = 255;

// Reads the tag whose footer is the file's last 32 bytes; nothing when
// there is none.
void parseAPETag(ZEPFileReader &reader, QVariantMap &metadata);

} // namespace ZEPAPETag
