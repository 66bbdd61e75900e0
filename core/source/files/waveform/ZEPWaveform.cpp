/*
 * Handles the table of waveform entries without knowing their format. Public reads and writes take
 * any signed range, cut it to the table with overlap(), and pass just the inner part to the
 * virtual range methods, which therefore do no bounds checks of their own. Analysis sizes the
 * table first, then stores one summary per 256 samples through the same virtual methods. Sizes
 * derive from entrySize(), so a class that leaves it at 0 has no entries and is never written to.
 */
#include "files/waveform/ZEPWaveform.h"

#include "foundation/text/ZEPFormat.h"

#include <QFileInfo>

#include <algorithm>

ZEPWaveform::~ZEPWaveform() = default;

std::shared_ptr<ZEPWaveform> ZEPWaveform::waveformWithClassName(const QString &className)
{
    return ZEPWaveformRegistry::shared().create(className);
}

std::shared_ptr<ZEPWaveform> ZEPWaveform::waveformWithFileName(const QString &fileName, const QByteArray &bytes)
{
    // Only registered classes: a file name never makes anything else.
    std::shared_ptr<ZEPWaveform> waveform = waveformWithClassName(QFileInfo(fileName).suffix());
    // "take.00.ZEPMinMaxWaveform" looks up "ZEPMinMaxWaveform", the part after the last dot. Bytes
    // beyond maximumLength also give null, not a cut table.
    if (waveform && quint64(bytes.size()) <= maximumLength)
        waveform->setTable(bytes);
    else
        waveform.reset();
    return waveform;
}

float ZEPWaveform::positiveValueForBuffer(const float *, quint64) const noexcept
{
    return 0.0f;
}

float ZEPWaveform::negativeValueForBuffer(const float *, quint64) const noexcept
{
    return 0.0f;
}

void ZEPWaveform::setLength(quint64 length)
{
    if (length <= maximumLength)
        table_.resize(qsizetype(length), '\0');
}

quint64 ZEPWaveform::numberOfEntries() const noexcept
{
    const quint64 size = entrySize();
    // Rounds down, so an incomplete entry at the end is not counted; the zero test avoids a
    // division by zero in the base.
    return size == 0 ? 0 : length() / size;
}

void ZEPWaveform::setNumberOfEntries(quint64 entries)
{
    const quint64 size = entrySize();
    // Dividing the limit keeps entries * size from overflowing before it is checked.
    if (size != 0 && entries <= maximumLength / size)
        setLength(entries * size);
}

void ZEPWaveform::clear()
{
    // Zeroes the bytes but keeps the length, so the entry count stays the same.
    table_.fill('\0');
}

std::optional<ZEPWaveform::Overlap> ZEPWaveform::overlap(qint64 index, qint64 length) const
{
    // In 128 bits: a signed index against an unsigned count never wraps.
    const __int128 entries = numberOfEntries();
    const __int128 first = index, count = length;
    if (count <= 0 || first + count < 0 || first > entries)
        return std::nullopt;
    // The first term cuts the end, the second takes off what lies before entry 0. With 10 entries,
    // index -3 and length 5 give 5 - 3 = 2: entries 0 and 1, placed from position 3 of the
    // caller's array. Index 8 and length 5 give 2, at position 0.
    const __int128 overlapping = std::min(count, entries - first) + std::min<__int128>(first, 0);
    if (overlapping <= 0)
        return std::nullopt;
    return Overlap{{quint64(std::max<__int128>(first, 0)), quint64(overlapping)},
                   quint64(std::max<__int128>(-first, 0))};
}

void ZEPWaveform::getPositiveValues(float *values, qint64 index, qint64 length) const
{
    if (length <= 0)
        return;
    // Zeros go in first, so values on either side of the overlap need no further handling.
    std::fill_n(values, length, 0.0f);
    if (const std::optional<Overlap> part = overlap(index, length))
        getPositiveValuesFromRange(values + part->position, part->entries);
}

void ZEPWaveform::getNegativeValues(float *values, qint64 index, qint64 length) const
{
    if (length <= 0)
        return;
    std::fill_n(values, length, 0.0f);
    if (const std::optional<Overlap> part = overlap(index, length))
        getNegativeValuesFromRange(values + part->position, part->entries);
}

void ZEPWaveform::setPositiveValues(float *values, qint64 index, qint64 length)
{
    if (const std::optional<Overlap> part = overlap(index, length))
        setPositiveValuesAtRange(values + part->position, part->entries);
}

void ZEPWaveform::setNegativeValues(float *values, qint64 index, qint64 length)
{
    if (const std::optional<Overlap> part = overlap(index, length))
        setNegativeValuesAtRange(values + part->position, part->entries);
}

void ZEPWaveform::fillWithAnalysisOfBuffer(const float *samples, quint64 count)
{
    constexpr quint64 framesPerEntry = 256;
    // Rounds up: 600 samples make 3 entries, the last over 88. A count too large for the table
    // leaves its size unchanged, which is why the loop also stops at numberOfEntries().
    setNumberOfEntries((count + framesPerEntry - 1) / framesPerEntry);
    for (quint64 entry = 0; entry * framesPerEntry < count && entry < numberOfEntries(); ++entry) {
        const float *block = samples + entry * framesPerEntry;
        const quint64 frames = std::min(framesPerEntry, count - entry * framesPerEntry);
        float positive = positiveValueForBuffer(block, frames);
        float negative = negativeValueForBuffer(block, frames);
        setPositiveValuesAtRange(&positive, {entry, 1});
        setNegativeValuesAtRange(&negative, {entry, 1});
    }
}

QString ZEPWaveform::description() const
{
    return ZEPStringWithFormat("%@ (length = %ld)", className(), qint64(length()));
}
