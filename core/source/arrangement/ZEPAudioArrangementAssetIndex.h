#pragma once

#include "foundation/system/ZEPError.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// Why an index was refused; the strings tables key the reasons by number.
ZEP_DECLARE_ERROR_WITH_CODES(ZEPAudioArrangementAssetIndexError, NotAList = 1)

// One entry of an asset folder's index: an audio file, or a waveform table
// (only its key).
struct ZEPAudioArrangementAssetRecord
{
    QString key;
    bool audio = false;
    double sampleRate = 0.0;
    quint64 bitDepth = 0;
    bool floatingPoint = false;
    qint64 endian = 0;

    friend bool operator==(const ZEPAudioArrangementAssetRecord &, const ZEPAudioArrangementAssetRecord &) = default;
};

/*
    The index of an asset folder ("assets.plist"): a keyed archive whose
    root is a list of dictionaries, {"key", "sampleRate", "bitDepth",
    "isFloatingPoint", "endian"} for an audio file and {"key"} for a
    waveform table. A record with "sampleRate" is an audio file.

    Indexes are untrusted: a record whose key is no plain file name (see
    `isPlainFileName`) or whose audio layout the file asset cannot read
    (rate not finite and positive, bit depth not 8, 16, 24 or 32 for
    integers or 32 or 64 for floats) is logged and left out.

    Thread-safe; allocates.
*/
class ZEPAudioArrangementAssetIndex
{
public:
    static QString fileName() { return QStringLiteral("assets.plist"); }

    // The valid records; none with the error when the bytes are no keyed
    // archive of a list.
    [[nodiscard]] static std::optional<QList<ZEPAudioArrangementAssetRecord>>
    recordsFromData(const QByteArray &data, ZEPErrorRef *error = nullptr);
    // The archive of the records; empty on failure.
    [[nodiscard]] static QByteArray dataWithRecords(const QList<ZEPAudioArrangementAssetRecord> &records,
                                                    ZEPErrorRef *error = nullptr);

    // A name that stays inside the folder it is joined to: not empty, no
    // "/" or NUL, not "." or "..", and not the index's own name.
    static bool isPlainFileName(const QString &key);
};
