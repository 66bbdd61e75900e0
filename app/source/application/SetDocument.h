#pragma once

#include "foundation/system/ZEPError.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

// Why a set document could not be opened (wholly or in part); the strings
// tables key the reasons by number.
ZEP_DECLARE_ERROR_WITH_CODES(SetDocumentError, NotASet = 1, NewerVersion = 2, UnknownKind = 3, UnreadableMeter = 4,
                             TooManyMeters = 5, Folder = 6, SeveralDocuments = 7, WindowsTooLarge = 8, NoMeter = 9)

/*
    A set document read from untrusted bytes: the current form, a
    dictionary {"version": 1, "meters": [meter dictionaries]}, or the
    older form, an array of meter dictionaries. Whatever the bytes hold,
    reading gives a document that either holds the meters' dictionaries
    (as stored: each entry is checked when its meter is made) or is not
    readable; nothing here makes meters.

    `openingProblem` turns the outcome of opening one into the one alert
    the user sees, naming the file and the reason; `problemOfSeveral`
    gathers those of documents opened together into one. Any thread.
*/
class SetDocument
{
public:
    static constexpr qint64 currentVersion = 1;
    // Real sets hold a few kilobytes per meter; a larger file is none.
    static constexpr qint64 maximumFileSize = qint64(16) << 20;
    // More windows than any screen shows: a set that asks for more is refused.
    static constexpr qsizetype maximumMeters = 256;
    // The memory the windows of one set may take together, at 4 bytes a
    // point of their frames (each held to the largest screen): every
    // window keeps an image of its whole area. A set that asks for more is
    // refused.
    static constexpr qint64 maximumWindowBytes = qint64(1) << 30;
    static constexpr qint64 bytesPerWindowPoint = 4;
    // What a window takes whatever its size: sets of small windows of the
    // default set's kinds add 0.7 to 1.0 MiB a window (the memory figures
    // in docs/ARCHITECTURE.md, `bench/AppMeterMemoryBench.cpp`).
    static constexpr qint64 bytesPerWindow = qint64(1) << 20;

    // What making the meters of a document left out.
    struct Skips
    {
        qsizetype count = 0;
        // The first meter kind that is not known; empty when every skipped
        // entry was unreadable.
        QString unknownKind;
    };

    // The document the bytes hold.
    static SetDocument fromData(const QByteArray &data);
    // The document in the file; an unreadable one, with a ZEPFileError when
    // the file itself cannot be read: also for a FIFO or a device (never
    // waited on) and a file over `maximumFileSize`. A folder is no set,
    // whatever its name.
    [[nodiscard]] static SetDocument fromFile(const QString &path, ZEPErrorRef *fileError = nullptr);

    // True for either form with at most `maximumMeters` entries.
    bool isReadable() const noexcept { return readable_; }
    // The stored meter entries, in list order (empty when not readable).
    const QVariantList &meters() const noexcept { return meters_; }

    // The current form's dictionary for these stored meters.
    static QVariantMap dictionary(const QVariantList &storedMeters);

    // The alert for opening the file named `fileName`: null when there is
    // nothing to tell (every meter opened from a document of our version);
    // a document that stores no meter is told as such, since it opens none.
    // `opened` meters were made and `skips` left out.
    ZEPErrorRef openingProblem(const QString &fileName, qsizetype opened, const Skips &skips) const;
    // The alert for a file that could not be read at all (`fileError`, as
    // `fromFile` gave it).
    static ZEPErrorRef unreadableFileProblem(const QString &fileName, const ZEPErrorRef &fileError);
    // The alert for a set whose windows together would need more than
    // `maximumWindowBytes`.
    static ZEPErrorRef windowsTooLargeProblem(const QString &fileName);
    // One alert for the problems of documents opened together: null for
    // none, the problem itself for one, else one that lists every problem.
    static ZEPErrorRef problemOfSeveral(const QList<ZEPErrorRef> &problems);

private:
    static SetDocument fromRoot(const QVariant &root);
    void takeMeters(const QVariantList &meters);
    static QString openingAction(const QString &fileName);
    // `particulars` fill in the reasons that name them (the unknown kind,
    // the list of problems).
    static ZEPErrorRef problem(qint64 code, const QString &action, const QString &particulars = QString());

    QVariantList meters_;
    bool readable_ = false;
    bool newer_ = false; // a current-form document whose version is above ours
    bool tooMany_ = false;
    bool folder_ = false;
};
