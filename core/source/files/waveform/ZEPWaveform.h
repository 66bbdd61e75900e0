#pragma once

#include "foundation/data/ZEPRange.h"
#include "foundation/system/ZEPClassRegistry.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

/*
    A waveform overview table: one channel of audio summarised at one entry
    every 256 frames, each entry a positive and a negative value in -1...1
    (the upper and lower edge of the drawn waveform). The table is the bare
    entries, no header; the subclass fixes the entry format and the summary
    rule, and its class name is the suffix of the file that stores it
    ("take.00.ZEPMinMaxWaveform").

        auto table = ZEPWaveform::waveformWithClassName("ZEPMinMaxWaveform");
        table->fillWithAnalysisOfBuffer(samples, frames);   // ceil(frames / 256) entries
        table->getPositiveValues(tops, first, count);        // zeros outside the table

    Reads outside the table give zeros, writes outside it are dropped, and
    the integer formats clip values to -1...1 on storing. No lock: one
    thread at a time.
*/
class ZEPWaveform
{
public:
    ZEPWaveform() = default;
    virtual ~ZEPWaveform();
    ZEPWaveform(const ZEPWaveform &) = delete;
    ZEPWaveform &operator=(const ZEPWaveform &) = delete;

    // A new empty table of a registered class; null for any other name.
    static std::shared_ptr<ZEPWaveform> waveformWithClassName(const QString &className);
    // A table of the class that names the file (its last extension) over
    // the file's bytes; null when the extension names no waveform class.
    static std::shared_ptr<ZEPWaveform> waveformWithFileName(const QString &fileName, const QByteArray &bytes);

    virtual QString className() const { return QStringLiteral("ZEPWaveform"); }
    // Bytes per entry; 0 in the base, which holds no entries.
    virtual quint64 entrySize() const noexcept { return 0; }
    // The class's summary of `count` consecutive samples; 0 in the base.
    virtual float positiveValueForBuffer(const float *samples, quint64 count) const noexcept;
    virtual float negativeValueForBuffer(const float *samples, quint64 count) const noexcept;

    const QByteArray &table() const noexcept { return table_; }
    void setTable(const QByteArray &table) { table_ = table; }
    quint64 length() const noexcept { return quint64(table_.size()); }
    // Growing adds zero bytes; a length beyond `maximumLength` changes nothing.
    void setLength(quint64 length);
    quint64 numberOfEntries() const noexcept;
    void setNumberOfEntries(quint64 entries);
    static constexpr quint64 maximumLength = quint64(1) << 31;
    void clear();
    // Reverses the byte order of each entry where the format has one.
    virtual void swap() {}

    // `length` values from entry `index` on (either may be negative);
    // zeros where the range lies outside the table.
    void getPositiveValues(float *values, qint64 index, qint64 length) const;
    void getNegativeValues(float *values, qint64 index, qint64 length) const;
    // Stores the part of `length` values from entry `index` on that lies
    // inside the table. The integer formats clip and scale `values` in
    // place before storing them.
    void setPositiveValues(float *values, qint64 index, qint64 length);
    void setNegativeValues(float *values, qint64 index, qint64 length);

    // One entry per 256 samples from the start of the block (the last one
    // summarises the rest), made with the class's summaries: how the
    // writers fill a table per written block.
    void fillWithAnalysisOfBuffer(const float *samples, quint64 count);

    // "<class> (length = <bytes>)".
    QString description() const;

protected:
    // The per-format conversions of a range inside the table.
    virtual void getPositiveValuesFromRange(float *, _NSLongRange) const {}
    virtual void getNegativeValuesFromRange(float *, _NSLongRange) const {}
    virtual void setPositiveValuesAtRange(float *, _NSLongRange) {}
    virtual void setNegativeValuesAtRange(float *, _NSLongRange) {}

    QByteArray table_;

private:
    // The part of (index, length) inside the table: its entry range and the
    // position of its first value in the caller's array.
    struct Overlap
    {
        _NSLongRange entries;
        quint64 position = 0;
    };
    std::optional<Overlap> overlap(qint64 index, qint64 length) const;
};

using ZEPWaveformRegistry = ZEPClassRegistry<ZEPWaveform>;

// Inside a waveform class's body: its class name.
#define ZEP_WAVEFORM_CLASS(Name)                                                                                       \
public:                                                                                                                \
    QString className() const override                                                                                 \
    {                                                                                                                  \
        return QStringLiteral(#Name);                                                                                  \
    }                                                                                                                  \
                                                                                                                       \
private:

// A class of a base's entry format whose positive value is `summary` of the
// samples (the base's negative rule applies to it).
// NOLINTBEGIN(bugprone-macro-parentheses): the arguments name classes and a function
#define ZEP_SUMMARY_WAVEFORM_CLASS(Name, Base, summary)                                                                \
    class Name : public Base                                                                                           \
    {                                                                                                                  \
        ZEP_WAVEFORM_CLASS(Name)                                                                                       \
                                                                                                                       \
    public:                                                                                                            \
        float positiveValueForBuffer(const float *samples, quint64 count) const noexcept override                      \
        {                                                                                                              \
            return summary(samples, count);                                                                            \
        }                                                                                                              \
    };
// NOLINTEND(bugprone-macro-parentheses)

// In the class's .cpp: makes the class known by name.
#define ZEP_REGISTER_WAVEFORM(Name) ZEP_REGISTER_CLASS(ZEPWaveform, Name)
