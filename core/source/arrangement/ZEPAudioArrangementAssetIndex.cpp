/*
 * Converts the asset index between its archived bytes and a list of records. Reading unarchives
 * the root, requires a list and turns each element into a record, dropping the invalid ones;
 * writing maps each record back to a dictionary and archives the list. Both directions share the
 * key names below, and the presence of a sample rate is what tells an audio record from a table
 * record.
 */
#include "arrangement/ZEPAudioArrangementAssetIndex.h"

#include "arrangement/ZEPAudioArrangementFileAsset.h"
#include "foundation/archives/ZEPKeyedArchive.h"
#include "foundation/archives/ZEPPropertyList.h"

#include <QVariantMap>

namespace {

// These strings are the stored format: renaming one makes fields in existing indexes unreadable.
const QString keyKey = QStringLiteral("key");
const QString sampleRateKey = QStringLiteral("sampleRate");
const QString bitDepthKey = QStringLiteral("bitDepth");
const QString floatingPointKey = QStringLiteral("isFloatingPoint");
const QString endianKey = QStringLiteral("endian");

// The audio fields of a record; false when one is missing or unreadable.
bool readAudioFields(const QVariantMap &dictionary, ZEPAudioArrangementAssetRecord &record)
{
    const std::optional<double> rate = ZEPPlist::number(dictionary, {sampleRateKey});
    const std::optional<qint64> depth = ZEPPlist::integer(dictionary, {bitDepthKey});
    // Rate and depth are required, while the two fields below have defaults. The sign is checked
    // before the cast to quint64, where -1 would become 18446744073709551615.
    if (!rate || !depth || *depth < 0)
        return false;
    record.audio = true;
    record.sampleRate = *rate;
    record.bitDepth = quint64(*depth);
    record.floatingPoint = ZEPPlist::boolean(dictionary, {floatingPointKey}).value_or(false);
    record.endian = ZEPPlist::integer(dictionary, {endianKey}).value_or(0);
    return ZEPAudioArrangementFileAsset::isReadableLayout(record.sampleRate, record.bitDepth, record.floatingPoint);
}

std::optional<ZEPAudioArrangementAssetRecord> recordFromValue(const QVariant &value)
{
    if (!ZEPPlist::isDictionary(value))
        return std::nullopt;
    const QVariantMap dictionary = value.toMap();
    ZEPAudioArrangementAssetRecord record;
    record.key = ZEPPlist::string(dictionary, {keyKey}).value_or(QString());
    if (!ZEPAudioArrangementAssetIndex::isPlainFileName(record.key))
        return std::nullopt;
    // Without a sample rate the record counts as a table, even if other audio fields are present.
    // With one, a bad audio field rejects the whole record rather than turning it into a table.
    if (dictionary.contains(sampleRateKey) && !readAudioFields(dictionary, record))
        return std::nullopt;
    return record;
}

QVariantMap valueFromRecord(const ZEPAudioArrangementAssetRecord &record)
{
    // A table record must not carry a sample rate, or it would be read back as audio.
    if (!record.audio)
        return {{keyKey, record.key}};
    return {{keyKey, record.key},
            {sampleRateKey, record.sampleRate},
            {bitDepthKey, qint64(record.bitDepth)},
            {floatingPointKey, record.floatingPoint},
            {endianKey, record.endian}};
}

} // namespace

// Returns no value only when the root is not a list. A list whose records are all invalid gives an
// empty list, so callers must tell the two apart.
std::optional<QList<ZEPAudioArrangementAssetRecord>>
ZEPAudioArrangementAssetIndex::recordsFromData(const QByteArray &data, ZEPErrorRef *error)
{
    ZEPErrorRef unarchiveError;
    const QVariant root = ZEPKeyedArchive::unarchive(data, &unarchiveError);
    if (!ZEPPlist::isArray(root)) {
        // An unarchiving error says more than NotAList, so it is passed on when there is one.
        if (unarchiveError && error)
            *error = unarchiveError;
        else
            (void)ZEPAudioArrangementAssetIndexError::report(error, ZEPAudioArrangementAssetIndexError::NotAList,
                                                             "ZEPAudioArrangement_action_readingIndex");
        return std::nullopt;
    }
    QList<ZEPAudioArrangementAssetRecord> records;
    int position = 0;
    for (const QVariant &value : root.toList()) {
        if (const std::optional<ZEPAudioArrangementAssetRecord> record = recordFromValue(value))
            records.append(*record);
        else
            qWarning("AssetController: record %d of the asset index is invalid and skipped", position);
        // Counts skipped records too, so the warning gives the zero-based place in the stored
        // list.
        ++position;
    }
    return records;
}

// Keys are not checked here; one that is not a plain file name would be written, then skipped on
// the next read.
QByteArray ZEPAudioArrangementAssetIndex::dataWithRecords(const QList<ZEPAudioArrangementAssetRecord> &records,
                                                          ZEPErrorRef *error)
{
    QVariantList values;
    values.reserve(records.size());
    for (const ZEPAudioArrangementAssetRecord &record : records)
        values.append(valueFromRecord(record));
    return ZEPKeyedArchive::archive(values, error);
}

// Accepts "take1.wav" but not "sub/take1.wav". Only the exact names "." and ".." are refused, so
// "..take" passes.
bool ZEPAudioArrangementAssetIndex::isPlainFileName(const QString &key)
{
    return !key.isEmpty() && key != QLatin1String(".") && key != QLatin1String("..") && !key.contains(QLatin1Char('/'))
           && !key.contains(QChar(0)) && key != fileName();
}
