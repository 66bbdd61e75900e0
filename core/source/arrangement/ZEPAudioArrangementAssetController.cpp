/*
 * Maps keys to entries that hold either an audio asset or a waveform table, and keeps the folder's
 * index in step with them. Opening a folder reads its index and registers what it lists; adding a
 * file or deleting assets changes the entries and then writes the index through update(). Readers
 * look an entry up under the shared lock and keep its shared pointer, so audio is read with the
 * lock released. lock_ is not recursive, so each method holds it for short sections and calls no
 * other locking method meanwhile. getWaveform() draws from a table, from summarised audio or from
 * single samples, depending on how many samples fall to one value.
 */
#include "arrangement/ZEPAudioArrangementAssetController.h"

#include "arrangement/ZEPAudioArrangementDataAsset.h"
#include "arrangement/ZEPAudioArrangementFileAsset.h"
#include "files/bytes/ZEPFileReader.h"
#include "files/waveform/ZEPWaveform.h"
#include "foundation/system/ZEPOwnFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace {

// Larger frame counts are no position any asset reaches, and larger
// indexes no index any folder holds.
constexpr double largestFrames = 4503599627370496.0; // 2^52
constexpr qint64 largestIndexBytes = qint64(64) << 20;

// Whether `tableKey` is audio key + "." + the name of a waveform class.
bool isTableOf(const QString &tableKey, const QString &audioKey)
{
    // The size test demands at least one character after the dot and makes the at() valid. For the
    // audio key "kick.raw", "kick.raw." is too short and "kick.rawX" fails at the dot;
    // "kick.raw.X" passes if X is a registered class.
    return tableKey.size() > audioKey.size() + 1 && tableKey.startsWith(audioKey)
           && tableKey.at(audioKey.size()) == QLatin1Char('.')
           && ZEPWaveformRegistry::shared().contains(tableKey.mid(audioKey.size() + 1));
}

// Whether the folder entry at `path` is a regular file itself: a link
// could lead out of the folder, and a FIFO or device would block reads.
bool isFileOfFolder(const QString &path)
{
    // isFile() follows links and is true for a link to a regular file, so links need the second
    // test.
    const QFileInfo entry(path);
    return entry.isFile() && !entry.isSymLink();
}

bool representable(double frames)
{
    // False for NaN and infinities too, as the comparison fails for them; frame numbers that pass
    // convert to qint64 without overflow.
    return std::abs(frames) < largestFrames;
}

} // namespace

ZEPAudioArrangementAssetController::ZEPAudioArrangementAssetController() = default;
ZEPAudioArrangementAssetController::~ZEPAudioArrangementAssetController() = default;

QUrl ZEPAudioArrangementAssetController::assetDirectory() const
{
    const std::shared_lock locked(lock_);
    return assetDirectory_;
}

QString ZEPAudioArrangementAssetController::folderPath() const
{
    const std::shared_lock locked(lock_);
    // An empty string means there is no local folder, and callers test for that. Cleaning drops a
    // trailing slash and dot parts, so addAssetAtURL() can compare folders as plain strings.
    return assetDirectory_.isLocalFile() ? QDir::cleanPath(assetDirectory_.toLocalFile()) : QString();
}

bool ZEPAudioArrangementAssetController::setAssetDirectory(const QUrl &directory, ZEPErrorRef *error)
{
    // All checks come before the directory is changed, so a failed opening leaves the earlier
    // folder and its entries in use.
    const QString folder = directory.isLocalFile() ? QDir::cleanPath(directory.toLocalFile()) : QString();
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        qWarning("AssetController error: url is not a directory: %s", qPrintable(directory.toString()));
        return ZEPAudioArrangementAssetControllerError::report(
            error, ZEPAudioArrangementAssetControllerError::NotAFolder, "ZEPAudioArrangement_action_openingFolder");
    }
    const QString indexPath = QDir(folder).filePath(ZEPAudioArrangementAssetIndex::fileName());
    // Like the assets, the index is read without following a link out of
    // the folder, and a FIFO in its place is refused rather than waited on.
    const QUrl indexURL = QUrl::fromLocalFile(indexPath);
    const std::unique_ptr<ZEPFileReader> index = ZEPFileReader::regularFileReaderWithURL(indexURL);
    if (!index) {
        qWarning("AssetController error: assets.plist does not exist at url: %s", qPrintable(indexURL.toString()));
        return ZEPAudioArrangementAssetControllerError::report(error, ZEPAudioArrangementAssetControllerError::NoIndex,
                                                               "ZEPAudioArrangement_action_openingFolder");
    }
    QByteArray contents;
    quint64 length = index->length();
    // The size is tested before the buffer is allocated, so an oversized file costs no memory; the
    // limit is 67108864 bytes.
    if (length <= quint64(largestIndexBytes)) {
        contents.resize(qsizetype(length));
        // getBuffer() leaves the number of bytes read in `length`, so a short read is caught here
        // and counts as a failure.
        if (!index->getBuffer(contents.data(), length) || length != quint64(contents.size()))
            contents.clear();
    }
    // Reached with empty contents when the file was too long or its read failed. A file of length
    // 0 goes on to recordsFromData(), which decides whether it is an index.
    if (contents.isEmpty() && length != 0) {
        qWarning("AssetController error: assets.plist cannot be read at url: %s", qPrintable(indexURL.toString()));
        return ZEPAudioArrangementAssetControllerError::report(error, ZEPAudioArrangementAssetControllerError::NoIndex,
                                                               "ZEPAudioArrangement_action_openingFolder");
    }
    const std::optional<QList<ZEPAudioArrangementAssetRecord>> records =
        ZEPAudioArrangementAssetIndex::recordsFromData(contents, error);
    if (!records) {
        // Opening it anyway would let the next index written replace it.
        qWarning("AssetController error: assets.plist is no asset index at url: %s",
                 qPrintable(QUrl::fromLocalFile(indexPath).toString()));
        return false;
    }
    {
        // In a block of its own, because registerRecords() takes the same lock through store() and
        // would otherwise deadlock.
        const std::unique_lock locked(lock_);
        assetDirectory_ = directory;
    }
    registerRecords(folder, *records);
    return true;
}

void ZEPAudioArrangementAssetController::registerRecords(const QString &folder,
                                                         const QList<ZEPAudioArrangementAssetRecord> &records)
{
    const QDir directory(folder);
    // A record whose file is missing adds no entry. Since update() writes entries and not the
    // records read here, the next index written no longer lists it unless an entry of that key
    // already existed.
    for (const ZEPAudioArrangementAssetRecord &record : records) {
        const QString path = directory.filePath(record.key);
        const bool exists = isFileOfFolder(path);
        if (record.audio) {
            if (!exists) {
                qWarning("could not find audio asset %s in assetDirectory", qPrintable(record.key));
                continue;
            }
            auto asset = std::make_shared<ZEPAudioArrangementFileAsset>();
            asset->setKey(record.key);
            asset->setURL(QUrl::fromLocalFile(path));
            asset->setSampleRate(record.sampleRate);
            asset->setBitDepth(record.bitDepth);
            asset->setFloatingPoint(record.floatingPoint);
            asset->setEndian(record.endian);
            store(record.key, {asset, nullptr});
            continue;
        }
        if (!exists) {
            qWarning("could not find waveform asset %s in assetDirectory", qPrintable(record.key));
            continue;
        }
        // The class name is the text after the last dot: "kick.raw.X" asks for class X.
        const QString className = QFileInfo(record.key).suffix();
        if (std::shared_ptr<ZEPWaveform> table = ZEPWaveform::waveformWithClassName(className)) {
            // The table is registered empty; loadedTable() reads its file when it is first drawn
            // from, so opening a folder reads no table contents.
            store(record.key, {nullptr, std::move(table)});
            continue;
        }
        qWarning("illegal waveformClass: %s", qPrintable(className));
        // An entry registered earlier under this key goes as well, so the key does not keep
        // standing for something the index no longer describes.
        const std::unique_lock locked(lock_);
        entries_.erase(record.key);
    }
}

void ZEPAudioArrangementAssetController::store(const QString &key, Entry entry)
{
    // Replaces an entry of the same key. Readers already holding the old asset's shared pointer
    // finish with it.
    const std::unique_lock locked(lock_);
    entries_.insert_or_assign(key, std::move(entry));
}

bool ZEPAudioArrangementAssetController::update(ZEPErrorRef *error)
{
    const QString folder = folderPath();
    if (folder.isEmpty())
        return ZEPAudioArrangementAssetControllerError::report(
            error, ZEPAudioArrangementAssetControllerError::NotAFolder, "ZEPAudioArrangement_action_writingIndex");
    QList<ZEPAudioArrangementAssetRecord> records;
    {
        // The records are gathered under the lock, while encoding and writing happen after it is
        // released, so readers are not held up by the disk.
        const std::shared_lock locked(lock_);
        for (const auto &[key, entry] : entries_) {
            if (entry.waveform) {
                // The key alone is enough for a table, as its class is read back from the suffix.
                // Assets held in memory match neither branch and are left out of the index, having
                // no file to be found by.
                records.append({key});
            } else if (const auto *file = dynamic_cast<const ZEPAudioArrangementFileAsset *>(entry.asset.get())) {
                records.append(
                    {key, true, file->sampleRate(), file->bitDepth(), file->isFloatingPoint(), file->endian()});
            }
        }
    }
    const QByteArray data = ZEPAudioArrangementAssetIndex::dataWithRecords(records, error);
    // Renamed over the old index, or over a link planted in its place.
    if (data.isEmpty() || !ZEPOwnFile::write(QDir(folder).filePath(ZEPAudioArrangementAssetIndex::fileName()), data)) {
        qWarning("AssetController error: assets.plist could not be written in %s", qPrintable(folder));
        return ZEPAudioArrangementAssetControllerError::report(
            error, ZEPAudioArrangementAssetControllerError::IndexNotWritten, "ZEPAudioArrangement_action_writingIndex");
    }
    return true;
}

bool ZEPAudioArrangementAssetController::addAssetAtURL(const QUrl &url, double sampleRate, quint64 bitDepth,
                                                       bool isFloatingPoint, qint64 endian, QString *assetKey,
                                                       ZEPErrorRef *error)
{
    const QString folder = folderPath();
    const QFileInfo file(url.isLocalFile() ? url.toLocalFile() : QString());
    // The file must lie directly in the folder: for the folder "/a/assets", "/a/assets/kick.raw"
    // has that very parent, while "/a/assets/sub/kick.raw" has "/a/assets/sub" and is refused. The
    // comparison is textual, which is why both sides are cleaned.
    if (folder.isEmpty() || !url.isLocalFile() || QDir::cleanPath(file.absolutePath()) != folder || file.isSymLink())
        return ZEPAudioArrangementAssetControllerError::report(
            error, ZEPAudioArrangementAssetControllerError::OutsideFolder, "ZEPAudioArrangement_action_addingAsset");
    const QString key = file.fileName();
    if (!ZEPAudioArrangementAssetIndex::isPlainFileName(key)
        || !ZEPAudioArrangementFileAsset::isReadableLayout(sampleRate, bitDepth, isFloatingPoint))
        return ZEPAudioArrangementAssetControllerError::report(
            error, ZEPAudioArrangementAssetControllerError::InvalidAsset, "ZEPAudioArrangement_action_addingAsset");
    // Handed out once the checks have passed, so the caller has the key even when writing the
    // index fails below.
    if (assetKey)
        *assetKey = key;
    auto asset = std::make_shared<ZEPAudioArrangementFileAsset>();
    asset->setKey(key);
    asset->setURL(QUrl::fromLocalFile(QDir(folder).filePath(key)));
    asset->setSampleRate(sampleRate);
    asset->setBitDepth(bitDepth);
    asset->setFloatingPoint(isFloatingPoint);
    asset->setEndian(endian);
    store(key, {asset, nullptr});
    // Tables already lying beside the audio are registered before the index is written, so that
    // one write covers them too.
    registerTablesBeside(folder, key);
    // False here means the index was not written; the asset and its tables stay registered and can
    // be read.
    return update(error);
}

void ZEPAudioArrangementAssetController::registerTablesBeside(const QString &folder, const QString &audioKey)
{
    // Hidden files are included because a key that starts with a dot has hidden tables.
    const QStringList names =
        QDir(folder).entryList({audioKey + QStringLiteral(".*")}, QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    // The filter above is a wildcard pattern that ignores case and would also expand a * or ? in
    // the key itself, so each name is tested again exactly.
    for (const QString &name : names)
        if (isTableOf(name, audioKey))
            store(name, {nullptr, ZEPWaveform::waveformWithClassName(QFileInfo(name).suffix())});
}

void ZEPAudioArrangementAssetController::addAssetData(const QByteArray &data, double sampleRate, QString *assetKey)
{
    // A fresh UUID is the key, so adding data does not replace an existing entry. No index is
    // written, since update() leaves such assets out.
    const QString key = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    if (assetKey)
        *assetKey = key;
    auto asset = std::make_shared<ZEPAudioArrangementDataAsset>();
    asset->setKey(key);
    asset->setData(data);
    asset->setSampleRate(sampleRate);
    store(key, {asset, nullptr});
}

QSet<QString> ZEPAudioArrangementAssetController::assetKeys() const
{
    const std::shared_lock locked(lock_);
    QSet<QString> keys;
    // Table entries have no asset and are passed over, so the set holds audio keys alone, of files
    // and of data in memory.
    for (const auto &[key, entry] : entries_)
        if (entry.asset)
            keys.insert(key);
    return keys;
}

bool ZEPAudioArrangementAssetController::deleteAssets(const QStringList &keys, ZEPErrorRef *error)
{
    const QString folder = folderPath();
    // The keys are copied so that files can be deleted without holding the lock. For a table the
    // asset is null, so the cast gives null and the table counts as stored; assets in memory have
    // no file and are left out.
    std::vector<QString> stored;
    {
        const std::shared_lock locked(lock_);
        for (const auto &[key, entry] : entries_)
            if (!dynamic_cast<const ZEPAudioArrangementDataAsset *>(entry.asset.get()))
                stored.push_back(key);
    }
    bool deletedAll = true;
    QStringList removals;
    for (const QString &key : keys) {
        for (const QString &candidate : stored) {
            // Deleting an audio key takes its tables along: "kick.raw" matches itself and
            // "kick.raw.X", if X is a registered class.
            if (candidate != key && !isTableOf(candidate, key))
                continue;
            if (!deleteFile(folder, candidate, error)) {
                deletedAll = false;
                // Ends the work for this key; the keys after it are still tried, and files already
                // deleted stay in `removals`.
                break;
            }
            removals.append(candidate);
        }
    }
    {
        // Entries go after their files, so one whose deletion failed keeps its entry and stays in
        // the index written next. A key listed twice is harmless to erase.
        const std::unique_lock locked(lock_);
        for (const QString &key : removals)
            entries_.erase(key);
    }
    // The deletion's error, when there is one, is the one reported.
    const bool written = update(deletedAll ? error : nullptr);
    // The index is written even after a failed deletion, because other files may be gone by then;
    // success needs both.
    return deletedAll && written;
}

bool ZEPAudioArrangementAssetController::deleteFile(const QString &folder, const QString &key, ZEPErrorRef *error)
{
    const QByteArray path = QFile::encodeName(QDir(folder).filePath(key));
    // A file that is already gone counts as deleted. This happens when `keys` holds both an audio
    // key and its table: the first takes the table along, and the second finds no file. For a
    // link, unlink() removes the link and not its target.
    if (folder.isEmpty() || (::unlink(path.constData()) != 0 && errno != ENOENT))
        return ZEPFileReader::reportErrno(error, "ZEPAudioArrangement_action_deletingAsset");
    return true;
}

std::shared_ptr<ZEPAudioArrangementAsset> ZEPAudioArrangementAssetController::assetForKey(const QString &key) const
{
    const std::shared_lock locked(lock_);
    const auto found = entries_.find(key);
    // Null for an unknown key and also for the key of a table. The shared pointer keeps the asset
    // alive if its entry is removed during a read.
    return found == entries_.end() ? nullptr : found->second.asset;
}

std::shared_ptr<ZEPWaveform> ZEPAudioArrangementAssetController::waveformForKey(const QString &key) const
{
    const std::shared_lock locked(lock_);
    const auto found = entries_.find(key);
    return found == entries_.end() ? nullptr : found->second.waveform;
}

double ZEPAudioArrangementAssetController::sampleRateOfAsset(const QString &key) const
{
    const std::shared_ptr<ZEPAudioArrangementAsset> asset = assetForKey(key);
    return asset ? asset->sampleRate() : 0.0;
}

double ZEPAudioArrangementAssetController::lengthOfAsset(const QString &key) const
{
    const std::shared_ptr<ZEPAudioArrangementAsset> asset = assetForKey(key);
    return asset ? asset->length() : 0.0;
}

bool ZEPAudioArrangementAssetController::getAudio(std::span<float> buffer, _NSDoubleRange range, const QString &key,
                                                  ZEPErrorRef *error) const
{
    // A range that ends before time 0 succeeds with the buffer untouched, even for an unknown key:
    // {-3, 2} ends at -1 and returns here, while {-2, 2} ends at 0 and goes on.
    if (range.location + range.length < 0.0)
        return true;
    const std::shared_ptr<ZEPAudioArrangementAsset> asset = assetForKey(key);
    if (!asset)
        return ZEPAudioArrangementAssetControllerError::report(
            error, ZEPAudioArrangementAssetControllerError::UnknownAsset, "ZEPAudioArrangement_action_readingAsset");
    return asset->getAudio(buffer, range, error);
}

void ZEPAudioArrangementAssetController::getWaveform(std::span<float> values, _NSDoubleRange range, const QString &key,
                                                     const QString &waveformClassName, bool positive) const
{
    // On each early return the values stay as the caller left them. The negated comparison also
    // turns away a length that is NaN.
    if (range.location + range.length < 0.0 || values.empty() || !(range.length > 0.0))
        return;
    const double rate = sampleRateOfAsset(key);
    const double samples = std::round(rate * range.length);
    // An unknown key has rate 0 and stops here. The bounds keep the later conversions to whole
    // frame numbers within range.
    if (!(rate > 0.0) || !representable(rate * range.location) || !representable(samples))
        return;
    // For 1000 values at 44100 Hz, 10 s give 441 samples a value and use the table, 1 s gives 44.1
    // and reads and summarises the audio, and 0.01 s gives 0.441 and draws single samples.
    const float samplesPerValue = float(samples / double(values.size()));
    // One table entry stands for 256 samples, so below that a value would be finer than the table
    // can show.
    if (samplesPerValue >= 256.0f) {
        if (!waveformClassName.isEmpty())
            tableValues(values, range, loadedTable(key, waveformClassName), positive, rate, samples);
    } else if (samplesPerValue > 1.0f) {
        if (!waveformClassName.isEmpty())
            readValues(values, range, key, waveformClassName, positive, samplesPerValue);
    } else {
        // Single samples need no summary, so this case draws without a waveform class as well.
        sampleValues(values, range, key, rate);
    }
}

std::shared_ptr<ZEPWaveform> ZEPAudioArrangementAssetController::loadedTable(const QString &key,
                                                                             const QString &className) const
{
    const QString tableKey = key + QLatin1Char('.') + className;
    // Looked up before the lock below is taken, because waveformForKey() locks too.
    std::shared_ptr<ZEPWaveform> table = waveformForKey(tableKey);
    if (!table)
        return nullptr;
    // Exclusive, because setTable() changes a table that tableValues() reads under the shared lock
    // in other threads.
    const std::unique_lock locked(lock_);
    // A thread that waited here while another loaded the table finds it filled and does not read
    // the file again.
    if (table->length() != 0 || !assetDirectory_.isLocalFile())
        return table;
    // The file may have been swapped for a link or a FIFO since it was
    // registered: only a regular file of its own is read.
    const QUrl url = QUrl::fromLocalFile(QDir(assetDirectory_.toLocalFile()).filePath(tableKey));
    ZEPErrorRef error;
    std::unique_ptr<ZEPFileReader> reader = ZEPFileReader::regularFileReaderWithURL(url, &error);
    QByteArray contents;
    // The length is tested before the read, so a file longer than any table is never brought into
    // memory.
    const bool read =
        reader && reader->length() <= ZEPWaveform::maximumLength && reader->getData(contents, reader->length(), &error);
    if (!read) {
        qWarning("could not load contents of waveform asset %s: %s", qPrintable(url.toString()),
                 error ? qPrintable(error->description()) : "longer than any table");
        // The table stays empty and its length 0, so the next drawing tries the file again.
        return table;
    }
    table->setTable(contents);
    return table;
}

void ZEPAudioArrangementAssetController::tableValues(std::span<float> values, _NSDoubleRange range,
                                                     const std::shared_ptr<ZEPWaveform> &table, bool positive,
                                                     double sampleRate, double samples) const
{
    if (!table) {
        // A missing table draws as silence, unlike the early returns of getWaveform(), which leave
        // the values alone.
        std::fill(values.begin(), values.end(), 0.0f);
        return;
    }
    const std::shared_lock locked(lock_);
    // Entries beyond the table read as 0: no summary needs more of them
    // than the table holds.
    const auto perValue = quint64(float(std::trunc(samples / (double(values.size()) * 256.0))));
    // The number of entries summed up in one value: 441000 samples over 1000 values give 1.72, so
    // 1; ten times as many give 17. The inner max keeps the upper bound at 1 or more for an empty
    // table, since std::clamp needs its bounds in order.
    const quint64 entries = std::clamp<quint64>(perValue, 1, std::max<quint64>(table->numberOfEntries(), 1));
    std::vector<float> scratch(entries);
    const double step = range.length / double(values.size());
    double time = range.location;
    for (float &value : values) {
        // Values that end before time 0 keep what the buffer held. One that spans 0 is drawn, so
        // its index can start out negative and is therefore signed.
        if (time + step >= 0.0) {
            // The time is rounded to a frame and then cut down to the entry holding it: 0.5 s at
            // 44100 Hz is frame 22050, in entry 86.
            const auto index = qint64(std::trunc(std::round(time * sampleRate) / 256.0));
            if (positive) {
                table->getPositiveValues(scratch.data(), index, qint64(entries));
                value = table->positiveValueForBuffer(scratch.data(), entries);
            } else {
                table->getNegativeValues(scratch.data(), index, qint64(entries));
                value = table->negativeValueForBuffer(scratch.data(), entries);
            }
        }
        time += step;
    }
}

void ZEPAudioArrangementAssetController::readValues(std::span<float> values, _NSDoubleRange range, const QString &key,
                                                    const QString &className, bool positive,
                                                    float samplesPerValue) const
{
    const std::shared_ptr<ZEPWaveform> summary = ZEPWaveform::waveformWithClassName(className);
    if (!summary)
        return;
    // Rounded up so that a read fits: at 44.1 samples a value the buffer holds 45, and a read of
    // round(44.1) = 44 frames leaves the last at 0.
    std::vector<float> scratch(std::size_t(std::ceil(samplesPerValue)));
    const double step = range.length / double(values.size());
    double time = range.location;
    for (float &value : values) {
        // Each read starts from silence, so frames outside the asset count as 0.
        std::fill(scratch.begin(), scratch.end(), 0.0f);
        const bool read = getAudio(scratch, {time, step}, key);
        // Held at or above 0 for the positive half and at or below 0 for the negative, so the two
        // halves of the overview do not cross the zero line.
        value = positive ? std::max(0.0f, summary->positiveValueForBuffer(scratch.data(), scratch.size()))
                         : std::min(summary->negativeValueForBuffer(scratch.data(), scratch.size()), 0.0f);
        time += step;
        // After a failed read the remaining values keep what they held, rather than repeating the
        // failure for each.
        if (!read)
            break;
    }
}

void ZEPAudioArrangementAssetController::sampleValues(std::span<float> values, _NSDoubleRange range, const QString &key,
                                                      double sampleRate) const
{
    // The read starts on a whole frame, so that positions in the scratch buffer are whole offsets
    // from firstFrame.
    const auto firstFrame = qint64(std::trunc(sampleRate * range.location));
    const double start = double(firstFrame) / sampleRate;
    // One frame is added past the rounded-up end to cover the last value. At 1000 Hz the range
    // {0.5, 0.25} starts at frame 500 and ends at 751, giving 251 frames.
    const double duration = (std::ceil((range.location + range.length) * sampleRate) + 1.0) / sampleRate - start;
    const double frames = std::round(sampleRate * duration);
    // At most one sample a value is drawn, so the span is about as long.
    if (!(frames >= 0.0) || frames > double(values.size()) * 2.0 + 16.0)
        return;
    std::vector<float> scratch(std::size_t(frames), 0.0f);
    if (!getAudio(scratch, {start, duration}, key))
        return;
    const double count = double(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Each value takes the frame at or before its time, without interpolation, so neighbours
        // may repeat one. With 500 values over {0.5, 0.25} at 1000 Hz, value 250 falls at 0.625 s,
        // frame 625, position 125, and value 251 takes the same frame.
        const auto frame = qint64(std::trunc((double(i) * range.length / count + range.location) * sampleRate));
        const qint64 position = frame - firstFrame;
        // Rounding can put a frame just outside what was read; such a value is 0 instead of an
        // access beyond the buffer.
        values[i] = position >= 0 && position < qint64(scratch.size()) ? scratch[std::size_t(position)] : 0.0f;
    }
}
