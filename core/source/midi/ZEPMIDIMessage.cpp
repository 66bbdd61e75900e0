/*
 * Turns raw MIDI bytes into message objects and back into archives. The status byte, sometimes
 * with a later byte, picks a class descriptor; its factory makes the object and initWithBytes
 * fills in the packet. The public makers differ in how they choose the class and the length, but
 * meet in makeMessage, which enforces the size limit. Archives store the class name instead, which
 * is looked up in a table of descriptors. The rest converts between seconds and host ticks and
 * reads or writes 14-bit values for the subclasses.
 */
#include "midi/ZEPMIDIMessage.h"

#include "devices/ZEPAudioThread.h"
#include "foundation/text/ZEPFormat.h"
#include "foundation/text/ZEPLocalizedString.h"
#include "midi/ZEPMIDIChannelMessages.h"
#include "midi/ZEPMIDISampleDumpMessages.h"
#include "midi/ZEPMIDISysexMessages.h"
#include "midi/ZEPMIDISystemMessages.h"

#include <array>
#include <cstring>

namespace {

// The host clock ticks in nanoseconds; multiplying and dividing by the
// whole count keeps whole seconds exact.
constexpr double ZEPMIDITicksPerSecond = 1e9;

// Byte `index` of received bytes, or none when the bytes end before it.
int ZEPMIDIByteOrAbsent(const quint8 *bytes, std::size_t length, std::size_t index) noexcept
{
    // Minus one lies outside the range of a byte, so a missing byte matches none of the values it
    // is compared with.
    return index < length ? int(bytes[index]) : -1;
}

// The low four bits of the status are the channel and are masked off: 0x93 and 0x90 choose the
// same class. When the velocity byte is missing, a note-on stays a note-on.
const ZEPMIDIMessageClass *ZEPMIDIChannelClass(quint8 status, int velocity) noexcept
{
    switch (status & 0xF0) {
    case 0x80:
        return &ZEPMIDINoteOffMessage::staticClass();
    case 0x90:
        // A note-on of velocity 0 ends the note.
        return velocity == 0 ? &ZEPMIDINoteOffMessage::staticClass() : &ZEPMIDINoteOnMessage::staticClass();
    case 0xA0:
        return &ZEPMIDIAftertouchMessage::staticClass();
    case 0xB0:
        return &ZEPMIDIControllerMessage::staticClass();
    case 0xC0:
        return &ZEPMIDIProgramChangeMessage::staticClass();
    case 0xD0:
        return &ZEPMIDIChannelPressureMessage::staticClass();
    default:
        // Only 0xE0 is left here, because classForMIDIBytes passes on statuses from 0x80 to 0xEF.
        return &ZEPMIDIPitchWheelMessage::staticClass();
    }
}

const ZEPMIDIMessageClass *ZEPMIDISystemClass(quint8 status) noexcept
{
    switch (status) {
    case 0xF1:
        return &ZEPMIDIMTCQuarterFrameMessage::staticClass();
    case 0xF2:
        return &ZEPMIDISongPositionMessage::staticClass();
    case 0xF3:
        return &ZEPMIDISongSelectMessage::staticClass();
    case 0xF6:
        return &ZEPMIDITuneRequestMessage::staticClass();
    case 0xF8:
        return &ZEPMIDIClockMessage::staticClass();
    case 0xF9:
        return &ZEPMIDITickMessage::staticClass();
    case 0xFA:
        return &ZEPMIDIStartMessage::staticClass();
    case 0xFB:
        return &ZEPMIDIContinueMessage::staticClass();
    case 0xFC:
        return &ZEPMIDIStopMessage::staticClass();
    case 0xFE:
        return &ZEPMIDIActiveSenseMessage::staticClass();
    case 0xFF:
        return &ZEPMIDIResetMessage::staticClass();
    default:
        // With no class, the callers make no message.
        return nullptr; // F4, F5, F7 and FD are undefined or end a message
    }
}

// A system-exclusive message by its universal sub-ID (byte 3).
const ZEPMIDIMessageClass *ZEPMIDISysexClass(int universal, int subID) noexcept
{
    // The bytes F0 7E 00 7F F7 give 0x7E and 0x7F, the success message; byte 2 plays no part.
    // Messages too short to have a byte 3 fall through to the plain class.
    if (universal == 0x7F && subID == 0x01)
        return &ZEPMIDIMTCFullFrameMessage::staticClass();
    if (universal == 0x7E) {
        switch (subID) {
        case 0x01:
            return &ZEPMIDISDSHeaderMessage::staticClass();
        case 0x02:
            return &ZEPMIDISDSDataMessage::staticClass();
        case 0x7C:
            return &ZEPMIDISDSWaitMessage::staticClass();
        case 0x7D:
            return &ZEPMIDISDSCancelMessage::staticClass();
        case 0x7E:
            return &ZEPMIDISDSErrorMessage::staticClass();
        case 0x7F:
            return &ZEPMIDISDSSuccessMessage::staticClass();
        default:
            break;
        }
    }
    return &ZEPMIDISysexMessage::staticClass();
}

// Every class of the family, for look-ups by name.
const std::array<const ZEPMIDIMessageClass *, 31> &ZEPMIDIAllClasses()
{
    // Built on the first call. The size must match the list: a missing entry would leave a null
    // pointer that classNamed dereferences. A class not listed here cannot be restored from an
    // archive.
    static const std::array<const ZEPMIDIMessageClass *, 31> classes{
        &ZEPMIDIMessage::staticClass(),
        &ZEPMIDIVoiceMessage::staticClass(),
        &ZEPMIDINoteMessage::staticClass(),
        &ZEPMIDINoteOffMessage::staticClass(),
        &ZEPMIDINoteOnMessage::staticClass(),
        &ZEPMIDIAftertouchMessage::staticClass(),
        &ZEPMIDIControllerMessage::staticClass(),
        &ZEPMIDIProgramChangeMessage::staticClass(),
        &ZEPMIDIChannelPressureMessage::staticClass(),
        &ZEPMIDIPitchWheelMessage::staticClass(),
        &ZEPMIDIMTCQuarterFrameMessage::staticClass(),
        &ZEPMIDISongPositionMessage::staticClass(),
        &ZEPMIDISongSelectMessage::staticClass(),
        &ZEPMIDITuneRequestMessage::staticClass(),
        &ZEPMIDIClockMessage::staticClass(),
        &ZEPMIDITickMessage::staticClass(),
        &ZEPMIDIStartMessage::staticClass(),
        &ZEPMIDIContinueMessage::staticClass(),
        &ZEPMIDIStopMessage::staticClass(),
        &ZEPMIDIActiveSenseMessage::staticClass(),
        &ZEPMIDIResetMessage::staticClass(),
        &ZEPMIDISysexMessage::staticClass(),
        &ZEPMIDIUniversalMessage::staticClass(),
        &ZEPMIDIMTCFullFrameMessage::staticClass(),
        &ZEPMIDISDSHeaderMessage::staticClass(),
        &ZEPMIDISDSMessage::staticClass(),
        &ZEPMIDISDSSuccessMessage::staticClass(),
        &ZEPMIDISDSErrorMessage::staticClass(),
        &ZEPMIDISDSCancelMessage::staticClass(),
        &ZEPMIDISDSWaitMessage::staticClass(),
        &ZEPMIDISDSDataMessage::staticClass(),
    };
    return classes;
}

} // namespace

QString ZEPMIDIMessageClass::name() const
{
    return QString::fromLatin1(className);
}

QString ZEPMIDIMessageClass::localizedName() const
{
    return nameKey ? ZEPLocalizedString(QString::fromLatin1(nameKey)) : QString();
}

// Walks up the chain of superclasses, starting with the class itself, so a class counts as its own
// subclass. Descriptors are compared by address, so each class must have exactly one.
bool ZEPMIDIMessageClass::isSubclassOf(const ZEPMIDIMessageClass &other) const noexcept
{
    for (const ZEPMIDIMessageClass *level = this; level; level = level->superclass)
        if (level == &other)
            return true;
    return false;
}

const ZEPMIDIMessageClass &ZEPMIDIMessage::staticClass() noexcept
{
    // Being local, the descriptor is made on first use and keeps one address for the whole run,
    // which the comparison in isSubclassOf relies on.
    static const ZEPMIDIMessageClass description{
        "ZEPMIDIMessage", nullptr, ZEPMIDIVariableLength, 0, "", nullptr, []() -> std::shared_ptr<ZEPMIDIMessage> {
            return std::make_shared<ZEPMIDIMessage>();
        }};
    return description;
}

std::shared_ptr<ZEPMIDIMessage> ZEPMIDIMessage::makeMessage(const ZEPMIDIMessageClass &messageClass,
                                                            const quint8 *bytes, std::size_t count, double timestamp,
                                                            bool countGiven)
{
    // Without a given count, a fixed-length class supplies its own length and a variable one
    // starts empty. If bytes are passed as well, they must cover that length.
    if (!countGiven)
        count = messageClass.hasFixedLength() ? std::size_t(messageClass.length) : 0;
    if (count > ZEPMIDIMaximumMessageLength)
        return nullptr;
    // The descriptor's factory makes the right subclass, so this code needs no list of types.
    std::shared_ptr<ZEPMIDIMessage> message = messageClass.make();
    message->initWithBytes(bytes, count, timestamp);
    return message;
}

std::shared_ptr<ZEPMIDIMessage> ZEPMIDIMessage::messageWithClass(const ZEPMIDIMessageClass &messageClass,
                                                                 const quint8 *bytes, std::size_t count,
                                                                 double timestamp)
{
    return makeMessage(messageClass, bytes, count, timestamp, true);
}

// Takes the whole of the data as one message, whatever its length. Empty data, or data that does
// not start with a known status, gives null.
std::shared_ptr<ZEPMIDIMessage> ZEPMIDIMessage::messageWithData(QByteArrayView data, double timestamp)
{
    const auto *bytes = reinterpret_cast<const quint8 *>(data.data());
    const ZEPMIDIMessageClass *messageClass = classForMIDIBytes(bytes, std::size_t(data.size()));
    if (!messageClass)
        return nullptr;
    return makeMessage(*messageClass, bytes, std::size_t(data.size()), timestamp, true);
}

// Takes one message from the front of a longer run of bytes: with two three-byte note-ons
// available, only the first is read. Variable-length classes are refused, since nothing here looks
// for their end.
std::shared_ptr<ZEPMIDIMessage> ZEPMIDIMessage::messageWithBytes(const quint8 *bytes, std::size_t available,
                                                                 double timestamp)
{
    const ZEPMIDIMessageClass *messageClass = classForMIDIBytes(bytes, available);
    if (!messageClass || !messageClass->hasFixedLength() || available < messageClass->length)
        return nullptr;
    return makeMessage(*messageClass, bytes, std::size_t(messageClass->length), timestamp, true);
}

const ZEPMIDIMessageClass *ZEPMIDIMessage::classForMIDIBytes(const quint8 *bytes, std::size_t length) noexcept
{
    // A first byte below 0x80 is data, not a status. No earlier status is remembered, so running
    // status cannot be resolved here.
    if (!bytes || length == 0 || bytes[0] < 0x80)
        return nullptr;
    const quint8 status = bytes[0];
    if (status < 0xF0)
        return ZEPMIDIChannelClass(status, ZEPMIDIByteOrAbsent(bytes, length, 2));
    if (status == 0xF0)
        return ZEPMIDISysexClass(ZEPMIDIByteOrAbsent(bytes, length, 1), ZEPMIDIByteOrAbsent(bytes, length, 3));
    // The values below 0xF0 and 0xF0 itself have been dealt with, so this sees 0xF1 to 0xFF.
    return ZEPMIDISystemClass(status);
}

const ZEPMIDIMessageClass *ZEPMIDIMessage::classNamed(const QString &className) noexcept
{
    for (const ZEPMIDIMessageClass *messageClass : ZEPMIDIAllClasses())
        if (className == QLatin1String(messageClass->className))
            return messageClass;
    return nullptr;
}

double ZEPMIDIMessage::currentTime() noexcept
{
    return timestampForMachineTimestamp(ZEPAudioHostTimeNow());
}

double ZEPMIDIMessage::timestampForMachineTimestamp(quint64 ticks) noexcept
{
    // 1,500,000,000 ticks give 1.5 seconds. A double holds whole numbers exactly up to 2 to the
    // power 53, about 104 days of nanoseconds; beyond that the last ticks are rounded.
    return double(ticks) / ZEPMIDITicksPerSecond;
}

quint64 ZEPMIDIMessage::machineTimestampForTimestamp(double seconds) noexcept
{
    // The test that follows is written as a negation so that it also catches NaN, which fails
    // every comparison and so becomes 0.
    const double ticks = seconds * ZEPMIDITicksPerSecond;
    // Converting a negative or too large double to an integer is undefined.
    if (!(ticks > 0.0))
        return 0;
    // As a double this constant rounds to 2 to the power 64, so any value below it fits in 64
    // bits. The conversion then drops the fraction of a tick.
    if (ticks >= 18446744073709551615.0)
        return std::numeric_limits<quint64>::max();
    return quint64(ticks);
}

void ZEPMIDIMessage::initWithBytes(const quint8 *bytes, std::size_t count, double timestamp)
{
    // Sets the length and clears the bytes. If no bytes are given, only the first is filled in,
    // from the class's category, and the rest stay zero for the setters.
    packet_.bytes.assign(count, 0);
    setTimestamp(timestamp);
    if (bytes && count > 0)
        std::memcpy(packet_.bytes.data(), bytes, count);
    else if (count > 0)
        packet_.bytes[0] = messageClass().category;
}

QVariantMap ZEPMIDIMessage::archivedValue() const
{
    // The keys must match those that messageWithArchivedValue reads.
    return {{QStringLiteral("$class"), className()},
            {QStringLiteral("timestamp"), timestamp()},
            {QStringLiteral("data"), bytes().toByteArray()}};
}

std::shared_ptr<ZEPMIDIMessage> ZEPMIDIMessage::messageWithArchivedValue(const QVariantMap &value, ZEPErrorRef *error)
{
    const QVariant storedClass = value.value(QStringLiteral("$class"));
    // The class may be stored as a plain name or as a list whose first entry is the name. An empty
    // list gives an empty name, which matches no class.
    const QString className = storedClass.typeId() == QMetaType::QVariantList ? storedClass.toList().value(0).toString()
                                                                              : storedClass.toString();
    const QVariant data = value.value(QStringLiteral("data"));
    const QVariant timestamp = value.value(QStringLiteral("timestamp"));
    const ZEPMIDIMessageClass *messageClass = classNamed(className);
    const qsizetype count = data.toByteArray().size();
    // Each part is checked before an object is made. The data must really be a byte array, not
    // merely convertible to one. A fixed-length class accepts more bytes than its length but not
    // fewer, and a missing timestamp is refused too.
    if (!messageClass || data.typeId() != QMetaType::QByteArray || quint64(count) > ZEPMIDIMaximumMessageLength
        || (messageClass->hasFixedLength() && quint64(count) < messageClass->length)
        || !timestamp.canConvert<double>()) {
        ZEPMIDIError::report(error, ZEPMIDIError::MalformedArchive, "ZEPMIDIMessage_action_decode");
        return nullptr;
    }
    const QByteArray bytes = data.toByteArray();
    return makeMessage(*messageClass, reinterpret_cast<const quint8 *>(bytes.constData()), std::size_t(bytes.size()),
                       timestamp.toDouble(), true);
}

// The factory gives the copy the same class as the original. Only the packet is carried over, so a
// subclass that kept state elsewhere would lose it here.
std::shared_ptr<ZEPMIDIMessage> ZEPMIDIMessage::copy() const
{
    std::shared_ptr<ZEPMIDIMessage> twin = messageClass().make();
    twin->packet_ = packet_;
    return twin;
}

bool ZEPMIDIMessage::isEqualToMessage(const ZEPMIDIMessage &other) const noexcept
{
    // The other message may be of the same class or a subclass, so swapping the two can change the
    // answer. Only the bytes are compared; two messages that differ only in time are equal.
    return other.messageClass().isSubclassOf(messageClass()) && other.packet_.bytes == packet_.bytes;
}

QString ZEPMIDIMessage::description() const
{
    return ZEPStringWithFormat("%@", className());
}

QString ZEPMIDIMessage::logDescription() const
{
    return logName();
}

quint16 ZEPMIDIMessage::fourteenBitsAt(std::size_t index) const noexcept
{
    // Both bytes must exist. Written as an addition, because subtracting 1 from an unsigned size
    // of 0 would wrap round.
    if (index + 1 >= packet_.bytes.size())
        return 0;
    // The low seven bits come first: the bytes 0x00 0x40 give 0x40 shifted by 7, which is 8192,
    // the middle of the range 0 to 16383.
    return quint16((packet_.bytes[index] & 0x7F) | ((packet_.bytes[index + 1] & 0x7F) << 7));
}

void ZEPMIDIMessage::setFourteenBitsAt(std::size_t index, quint16 value) noexcept
{
    if (index + 1 >= packet_.bytes.size())
        return;
    // Mirrors fourteenBitsAt: 8192 is stored as 0x00 0x40. Bits above the fourteenth are dropped,
    // so 16384 is stored as 0, and the top bit of both bytes stays clear, as data bytes require.
    packet_.bytes[index] = quint8(value & 0x7F);
    packet_.bytes[index + 1] = quint8((value >> 7) & 0x7F);
}
