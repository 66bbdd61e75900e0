/*
 * Holds a typed span of time with an ordered list of metadata items, and gives access to both by
 * key. Each item points back to its label, so the methods here set that pointer when an item joins
 * and clear it when the item leaves or the label goes. Copying, archiving and the pasteboard share
 * one stored form, written by properties() and read by setProperties(); a field left out of either
 * is lost in all three.
 */
#include "files/metadata/ZEPAudioLabel.h"

#include "foundation/archives/ZEPKeyedArchive.h"
#include "foundation/system/ZEPProcessInfoExtension.h"
#include "foundation/text/ZEPLocalizedString.h"

#include <cmath>

namespace {

// A stored time: a number, finite (NaN and absent give 0).
double storedTime(const QVariant &value)
{
    bool ok = false;
    // Text that holds a number converts too: "2.5" gives 2.5, while other text leaves `ok` false
    // and gives 0.
    const double time = value.toDouble(&ok);
    return ok && !std::isnan(time) ? time : 0.0;
}

// Both ends count: a range at 1 with length 2 takes in 1 and 3 alike.
bool inClosedRange(double time, _NSDoubleRange range) noexcept
{
    return time >= range.location && time <= range.location + range.length;
}

} // namespace

ZEPAudioLabel::ZEPAudioLabel() : metadata_(*this, Key::metadata) {}

// Items are shared and may outlive the label, so their pointers back to it are cleared before it
// goes.
ZEPAudioLabel::~ZEPAudioLabel()
{
    for (const Item &item : metadata_)
        item->setLabel(nullptr);
}

std::shared_ptr<ZEPAudioLabel> ZEPAudioLabel::labelOfType(const QString &type)
{
    auto label = std::make_shared<ZEPAudioLabel>();
    label->setType(type);
    return label;
}

// Moves the start and leaves the end where it was. With location 2 and length 3, a start of 4
// gives length 1, and the end stays at 5. The length must change first, because it needs the old
// location.
void ZEPAudioLabel::setStart(double start) noexcept
{
    length_ -= start - location_;
    location_ = start;
}

bool ZEPAudioLabel::isWithinRange(_NSDoubleRange range) const noexcept
{
    return inClosedRange(start(), range) && inClosedRange(end(), range);
}

bool ZEPAudioLabel::intersectsRange(_NSDoubleRange range) const noexcept
{
    return inClosedRange(start(), range) || inClosedRange(end(), range);
}

// Matches by content and not by identity, so another item with equal content is found too; the
// first match counts.
quint64 ZEPAudioLabel::indexOfObjectInMetadata(const ZEPMetadataItem &item) const
{
    const auto &items = metadata_.elements();
    for (std::size_t index = 0; index < items.size(); ++index)
        if (items[index]->isEqual(item))
            return index;
    return ZEPProcessInfoExtension::NSNotFound;
}

void ZEPAudioLabel::insertObjectInMetadataAtIndex(const Item &item, quint64 index)
{
    if (!item)
        return;
    // The item knows its label before it enters the list, so it is already bound while the
    // insertion runs. A refused insertion undoes this.
    item->setLabel(this);
    if (!metadata_.insert({item}, {index}))
        item->setLabel(nullptr);
}

void ZEPAudioLabel::removeObjectFromMetadataAtIndex(quint64 index)
{
    // The local copy keeps the item alive while it is taken out of the list. An index that yields
    // no item changes nothing.
    if (const Item item = metadata_.at(index)) {
        item->setLabel(nullptr);
        (void)metadata_.remove({index}); // the removed item is dropped with its label cleared
    }
}

// The label's own keys are tried first, so an item stored under one of them can't be reached here.
// Among items with the same key the first one answers, and an unknown key gives an invalid
// QVariant.
QVariant ZEPAudioLabel::valueForKey(const QString &key) const
{
    if (key == Key::type)
        return type_.isNull() ? QVariant() : QVariant(type_);
    if (key == Key::location || key == Key::start)
        return location_;
    if (key == Key::length)
        return length_;
    if (key == Key::end)
        return end();
    for (const Item &item : metadata_)
        if (item->key() == key)
            return item->value();
    return {};
}

void ZEPAudioLabel::setValueForKey(const QVariant &value, const QString &key)
{
    if (key == Key::type) {
        setType(value.toString());
        return;
    }
    if (key == Key::location || key == Key::start || key == Key::length || key == Key::end) {
        // A value that doesn't convert to a number sets the time to 0.
        const double time = value.toDouble();
        if (key == Key::location)
            setLocation(time);
        else if (key == Key::start)
            setStart(time);
        else if (key == Key::length)
            setLength(time);
        else
            setEnd(time);
        return;
    }
    // An existing item is updated in place, so setting the same key twice leaves one item holding
    // the second value. Only a new key appends an item.
    for (const Item &item : metadata_)
        if (item->key() == key) {
            item->setValue(value);
            return;
        }
    insertObjectInMetadataAtIndex(std::make_shared<ZEPAudioLabelMetadataItem>(key, value), metadata_.count());
}

QVariantMap ZEPAudioLabel::properties() const
{
    // The list keeps the items' order, which isEqual() depends on.
    QVariantList items;
    for (const Item &item : metadata_)
        items.append(item->properties());
    QVariantMap properties{
        {Key::className, className()}, {Key::location, location_}, {Key::length, length_}, {Key::metadata, items}};
    // A label without a type stores none, and reads back without one.
    if (!type_.isNull())
        properties.insert(Key::type, type_);
    return properties;
}

// Replaces the whole state: whatever the map lacks becomes a null type, a time of 0 or an empty
// list, and nothing of the old content stays.
void ZEPAudioLabel::setProperties(const QVariantMap &properties)
{
    const QVariant type = properties.value(Key::type);
    // Only a real string counts as a type; a number stored there is dropped, not turned into text.
    type_ = type.typeId() == QMetaType::QString ? type.toString() : QString();
    location_ = storedTime(properties.value(Key::location));
    length_ = storedTime(properties.value(Key::length));
    // The old items are released first, as someone else may still hold them after the list is
    // replaced.
    for (const Item &item : metadata_)
        item->setLabel(nullptr);
    std::vector<Item> items;
    for (const QVariant &stored : properties.value(Key::metadata).toList()) {
        if (stored.typeId() != QMetaType::QVariantMap)
            continue;
        // The only metadata-item class a label holds: a stored class name
        // never chooses what is made.
        auto item = std::make_shared<ZEPAudioLabelMetadataItem>();
        item->setProperties(stored.toMap());
        item->setLabel(this);
        items.push_back(std::move(item));
    }
    metadata_.assignWithoutAnnouncing(std::move(items));
}

std::shared_ptr<ZEPAudioLabel> ZEPAudioLabel::copy() const
{
    // Going through the stored form gives the copy new item objects. Sharing them would not work,
    // since an item points to a single label.
    auto label = std::make_shared<ZEPAudioLabel>();
    label->setProperties(properties());
    return label;
}

bool ZEPAudioLabel::isEqual(const ZEPAudioLabel &other) const
{
    // A label without a type equals no label, not even itself or its own copy.
    if (type_.isNull() || other.type_.isNull() || type_ != other.type_)
        return false;
    if (location_ != other.location_ || length_ != other.length_) // exact, as stored
        return false;
    const auto &mine = metadata_.elements();
    const auto &theirs = other.metadata_.elements();
    if (mine.size() != theirs.size())
        return false;
    // Items are compared position by position, so the same items in another order make the labels
    // differ.
    for (std::size_t index = 0; index < mine.size(); ++index)
        if (!mine[index]->isEqual(*theirs[index]))
            return false;
    return true;
}

QString ZEPAudioLabel::typeName() const
{
    // The type becomes part of the look-up key; a null type leaves just the prefix.
    return ZEPLocalizedString(QStringLiteral("ZEPAudioLabel_type_") + type_);
}

QString ZEPAudioLabel::description() const
{
    // Times are rounded to two decimals, so 1.234 and 1.231 both print as 1.23.
    return QStringLiteral("Label 0x%1: type=%2, location=%3, length=%4")
        .arg(quintptr(this), 0, 16)
        .arg(type_)
        .arg(location_, 0, 'f', 2)
        .arg(length_, 0, 'f', 2);
}

QByteArray ZEPAudioLabel::pasteboardPropertyListForType(const QString &type) const
{
    if (type != pasteboardType)
        return {};
    return ZEPKeyedArchive::archive(properties());
}

// The result is never null: another type, or data that doesn't unarchive to a map, gives a label
// in its default state.
std::shared_ptr<ZEPAudioLabel> ZEPAudioLabel::labelWithPasteboardPropertyList(const QByteArray &data,
                                                                              const QString &type)
{
    auto label = std::make_shared<ZEPAudioLabel>();
    if (type != pasteboardType)
        return label;
    const QVariant stored = ZEPKeyedArchive::unarchive(data);
    if (stored.typeId() == QMetaType::QVariantMap)
        label->setProperties(stored.toMap());
    return label;
}

std::unique_ptr<QMimeData> ZEPAudioLabel::mimeData() const
{
    auto mimeData = std::make_unique<QMimeData>();
    // The label is archived at this point, so later changes to it don't reach the returned data.
    mimeData->setData(pasteboardType, pasteboardPropertyListForType(pasteboardType));
    return mimeData;
}
