#pragma once

#include "files/metadata/ZEPMetadataItem.h"
#include "foundation/data/ZEPRange.h"
#include "foundation/observation/ZEPObservable.h"
#include "foundation/observation/ZEPObservableList.h"

#include <QByteArray>
#include <QMimeData>

#include <memory>

class ZEPAudioLabel;

// A metadata item that knows the label whose list holds it (not owned).
class ZEPAudioLabelMetadataItem : public ZEPMetadataItem
{
public:
    using ZEPMetadataItem::ZEPMetadataItem;

    QString className() const override { return QStringLiteral("ZEPAudioLabelMetadataItem"); }

    ZEPAudioLabel *label() const noexcept { return label_; }
    void setLabel(ZEPAudioLabel *label) noexcept { label_ = label; }

private:
    ZEPAudioLabel *label_ = nullptr;
};

/*
    A point or span of time in an audio file: a marker, region, loop, slice,
    sync point or event, CD track or index (`type`), at `location` seconds
    for `length` seconds, with an ordered list of metadata items ("id",
    "name", "loopType", "loopPhase" ...). The formats turn their cue points,
    loops and slices into labels and write them back.

    Keyed values: "type", "location", "length", "start" and "end" are the
    label's own; any other key is the first metadata item of that key.

    Labels are stored as a property-list dictionary (`properties`) and go to
    the clipboard under "com.norvastel.label" as a keyed archive of it.

    Observers of Key::metadata see every insertion and removal made through
    the indexed operations. Main thread, or one thread at a time.
*/
class ZEPAudioLabel : public ZEPObservable
{
public:
    struct Key
    {
        static inline const QString type = QStringLiteral("type");
        static inline const QString location = QStringLiteral("location");
        static inline const QString length = QStringLiteral("length");
        static inline const QString start = QStringLiteral("start");
        static inline const QString end = QStringLiteral("end");
        static inline const QString metadata = QStringLiteral("metadata");
        static inline const QString className = QStringLiteral("class");
    };
    // Label types and the metadata keys the formats put on labels.
    struct Type
    {
        static inline const QString marker = QStringLiteral("marker");
        static inline const QString region = QStringLiteral("region");
        static inline const QString loop = QStringLiteral("loop");
        static inline const QString slice = QStringLiteral("slice");
        static inline const QString sync = QStringLiteral("sync");
        static inline const QString event = QStringLiteral("event");
        static inline const QString track = QStringLiteral("track");
        static inline const QString index = QStringLiteral("index");
    };
    struct MetadataKey
    {
        static inline const QString id = QStringLiteral("id");
        static inline const QString name = QStringLiteral("name");
        static inline const QString loopType = QStringLiteral("loopType");
        static inline const QString loopPhase = QStringLiteral("loopPhase");
    };
    static inline const QString pasteboardType = QStringLiteral("com.norvastel.label");
    using Item = std::shared_ptr<ZEPAudioLabelMetadataItem>;

    ZEPAudioLabel();
    ~ZEPAudioLabel() override;

    static std::shared_ptr<ZEPAudioLabel> labelOfType(const QString &type);

    const QString &type() const noexcept { return type_; }
    void setType(const QString &type) { type_ = type; }
    double location() const noexcept { return location_; }
    void setLocation(double location) noexcept { location_ = location; }
    double length() const noexcept { return length_; }
    void setLength(double length) noexcept { length_ = length; }
    double start() const noexcept { return location_; }
    // Moves the start and keeps the end.
    void setStart(double start) noexcept;
    double end() const noexcept { return location_ + length_; }
    // Keeps the start.
    void setEnd(double end) noexcept { length_ = end - location_; }

    // Start and end both in the closed range / start or else end in it.
    bool isWithinRange(_NSDoubleRange range) const noexcept;
    bool intersectsRange(_NSDoubleRange range) const noexcept;

    quint64 countOfMetadata() const noexcept { return metadata_.count(); }
    const std::vector<Item> &metadata() const noexcept { return metadata_.elements(); }
    Item objectInMetadataAtIndex(quint64 index) const { return metadata_.at(index); }
    // The first item equal to `item`; NSNotFound (INT64_MAX) when none.
    quint64 indexOfObjectInMetadata(const ZEPMetadataItem &item) const;
    void insertObjectInMetadataAtIndex(const Item &item, quint64 index);
    void removeObjectFromMetadataAtIndex(quint64 index);

    QVariant valueForKey(const QString &key) const;
    void setValueForKey(const QVariant &value, const QString &key);

    QVariantMap properties() const;
    void setProperties(const QVariantMap &properties);
    // A new label of this class with this label's properties.
    std::shared_ptr<ZEPAudioLabel> copy() const;
    bool isEqual(const ZEPAudioLabel &other) const;

    virtual QString className() const { return QStringLiteral("ZEPAudioLabel"); }
    // The localized "ZEPAudioLabel_type_<type>".
    QString typeName() const;
    QString description() const;

    // The clipboard: the one type, the data for it (none for another
    // type), and a label made from such data (empty for another type or
    // data that is no archive of a dictionary).
    static QStringList pasteboardTypes() { return {pasteboardType}; }
    QByteArray pasteboardPropertyListForType(const QString &type) const;
    static std::shared_ptr<ZEPAudioLabel> labelWithPasteboardPropertyList(const QByteArray &data, const QString &type);
    // Mime data holding the label under its type, for QClipboard.
    std::unique_ptr<QMimeData> mimeData() const;

private:
    QString type_;
    double location_ = 0.0;
    double length_ = 0.0;
    ZEPObservableList<ZEPAudioLabelMetadataItem> metadata_;
};

using ZEPAudioLabels = QList<std::shared_ptr<ZEPAudioLabel>>;
