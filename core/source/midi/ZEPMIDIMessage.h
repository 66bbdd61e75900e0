#pragma once

#include "foundation/system/ZEPError.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QVariantMap>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

class ZEPMIDIMessage;

// The error class of every MIDI failure. Failures of the MIDI system carry
// its status (a negative errno from ALSA); the framework's own are these.
ZEP_DECLARE_ERROR_WITH_CODES(ZEPMIDIError, NotRunning = 1, PacketListFull = 2, MalformedArchive = 3, NotAvailable = 4)

// The byte count of a class without a fixed length.
inline constexpr quint64 ZEPMIDIVariableLength = quint64(std::numeric_limits<qint64>::max());
// The not-found marker of fields without a value (the same largest signed
// 64-bit value).
inline constexpr quint64 ZEPMIDINotFound = ZEPMIDIVariableLength;
// The largest message a packet's 16-bit byte count holds.
inline constexpr quint64 ZEPMIDIMaximumMessageLength = 65535;

// What a message class is without an instance: its name, its superclass,
// its fixed byte count and status, its log column label and the strings
// key of its localized name, and how to make an empty instance.
struct ZEPMIDIMessageClass
{
    const char *className;
    const ZEPMIDIMessageClass *superclass;
    quint64 length;
    quint8 category;
    const char *logName;
    const char *nameKey;
    std::shared_ptr<ZEPMIDIMessage> (*make)();

    QString name() const;
    QString localizedName() const;
    QString logNameText() const { return QString::fromLatin1(logName); }
    bool isSubclassOf(const ZEPMIDIMessageClass &other) const noexcept;
    bool hasFixedLength() const noexcept { return length != ZEPMIDIVariableLength; }
};

// One message as it travels: host time (CLOCK_MONOTONIC nanoseconds, 0 for
// "now") and the message bytes, at most 65535 of them.
struct ZEPMIDIPacket
{
    quint64 timeStamp = 0;
    std::vector<quint8> bytes;
};

// In a class derived from ZEPMIDIMessage: its class description.
#define ZEP_MIDI_MESSAGE_CLASS(Name)                                                                                   \
public:                                                                                                                \
    static const ZEPMIDIMessageClass &staticClass() noexcept;                                                          \
    const ZEPMIDIMessageClass &messageClass() const noexcept override                                                  \
    {                                                                                                                  \
        return staticClass();                                                                                          \
    }

// In the class's .cpp: what the class is (length, status, log name, name key).
#define ZEP_DEFINE_MIDI_MESSAGE_CLASS(Name, Superclass, length, category, logName, nameKey)                            \
    const ZEPMIDIMessageClass &Name::staticClass() noexcept                                                            \
    {                                                                                                                  \
        static const ZEPMIDIMessageClass description{                                                                  \
            #Name,                                                                                                     \
            &Superclass::staticClass(),                                                                                \
            length,                                                                                                    \
            category,                                                                                                  \
            logName,                                                                                                   \
            nameKey,                                                                                                   \
            []() -> std::shared_ptr<ZEPMIDIMessage> { return std::make_shared<Name>(); }};                             \
        return description;                                                                                            \
    }

/*
    One complete MIDI message: a channel message, a system common or
    real-time byte, or a whole system-exclusive message from F0 to F7, with
    its host time. The class is chosen from the first bytes when a message
    is made from received bytes (`classForMIDIBytes`) and never changes
    afterwards, whatever the typed setters of a subclass write.

        auto note = ZEPMIDIMessage::message<ZEPMIDINoteOnMessage>();
        auto received = ZEPMIDIMessage::messageWithData(bytes, timestamp);

    Every reader checks the byte count first: a field a message is too short
    to hold reads 0 and its setter writes nothing. Messages are made and
    read on any thread; one message is not locked.
*/
class ZEPMIDIMessage : public std::enable_shared_from_this<ZEPMIDIMessage>
{
public:
    ZEPMIDIMessage() = default;
    virtual ~ZEPMIDIMessage() = default;
    ZEPMIDIMessage(const ZEPMIDIMessage &) = delete;
    ZEPMIDIMessage &operator=(const ZEPMIDIMessage &) = delete;

    static const ZEPMIDIMessageClass &staticClass() noexcept;
    virtual const ZEPMIDIMessageClass &messageClass() const noexcept { return staticClass(); }

    // A new message of class T: its fixed length with its status byte (and
    // the fixed bytes of its layout); no bytes for a class of variable length.
    template <class T>
    static std::shared_ptr<T> message()
    {
        return std::static_pointer_cast<T>(makeMessage(T::staticClass(), nullptr, 0, 0.0, false));
    }
    // A new message of the class the bytes choose, holding them all; null
    // when no class fits or there are more than 65535 bytes.
    static std::shared_ptr<ZEPMIDIMessage> messageWithData(QByteArrayView data, double timestamp);
    // As messageWithData, copying only the chosen class's fixed length of
    // the `available` bytes; null for a class of variable length or when
    // fewer bytes are available.
    static std::shared_ptr<ZEPMIDIMessage> messageWithBytes(const quint8 *bytes, std::size_t available,
                                                            double timestamp);
    // A message of class `messageClass` holding `count` bytes (zeros and the
    // class's status when `bytes` is null); null when `count` is above 65535.
    static std::shared_ptr<ZEPMIDIMessage> messageWithClass(const ZEPMIDIMessageClass &messageClass,
                                                            const quint8 *bytes, std::size_t count, double timestamp);

    // The class the first bytes choose, or null; bytes past `length` count
    // as absent.
    static const ZEPMIDIMessageClass *classForMIDIBytes(const quint8 *bytes, std::size_t length) noexcept;
    // Every concrete class of the family by its name, or null.
    static const ZEPMIDIMessageClass *classNamed(const QString &className) noexcept;

    // The host clock (CLOCK_MONOTONIC, one tick a nanosecond) in seconds.
    static double currentTime() noexcept;
    static double timestampForMachineTimestamp(quint64 ticks) noexcept;
    // Negative times give 0, times past the clock's range its largest tick.
    static quint64 machineTimestampForTimestamp(double seconds) noexcept;

    // The stored form: "$class", "timestamp" (seconds) and "data".
    QVariantMap archivedValue() const;
    // A message from its stored form; only classes of the family, with the
    // byte count their layout needs (at least their fixed length, at most
    // 65535), are made.
    [[nodiscard]] static std::shared_ptr<ZEPMIDIMessage> messageWithArchivedValue(const QVariantMap &value,
                                                                                  ZEPErrorRef *error = nullptr);

    // A new message of the same class with the same bytes and time.
    std::shared_ptr<ZEPMIDIMessage> copy() const;
    // Equal bytes, and the other message is of this one's class or a class
    // derived from it; times are not compared.
    bool isEqualToMessage(const ZEPMIDIMessage &other) const noexcept;

    double timestamp() const noexcept { return timestampForMachineTimestamp(packet_.timeStamp); }
    void setTimestamp(double seconds) noexcept { packet_.timeStamp = machineTimestampForTimestamp(seconds); }
    quint64 length() const noexcept { return packet_.bytes.size(); }
    // Byte 0, or 0 without bytes.
    quint8 status() const noexcept { return byteAt(0); }
    // The status without its channel bits.
    quint8 category() const noexcept { return quint8(status() & 0xF0); }
    const ZEPMIDIPacket &packet() const noexcept { return packet_; }
    QByteArrayView bytes() const noexcept { return {packet_.bytes.data(), qsizetype(packet_.bytes.size())}; }

    QString className() const { return messageClass().name(); }
    QString name() const { return messageClass().localizedName(); }
    QString logName() const { return messageClass().logNameText(); }
    virtual QString description() const;
    virtual QString logDescription() const;

protected:
    // Fills a new message: `count` zero bytes, then the given bytes, or the
    // class's status in byte 0 without them (and the fixed bytes of the
    // layout where a subclass has them).
    virtual void initWithBytes(const quint8 *bytes, std::size_t count, double timestamp);

    // Byte `index`, or 0 when the message is too short.
    quint8 byteAt(std::size_t index) const noexcept { return index < packet_.bytes.size() ? packet_.bytes[index] : 0; }
    // Writes byte `index` when the message holds it.
    void setByteAt(std::size_t index, quint8 value) noexcept
    {
        if (index < packet_.bytes.size())
            packet_.bytes[index] = value;
    }
    // Seven-bit fields: the value clamped to 127.
    void setDataByteAt(std::size_t index, quint8 value) noexcept { setByteAt(index, value > 127 ? 127 : value); }
    // A 14-bit field in two bytes, low seven bits first; 0 unless both are held.
    quint16 fourteenBitsAt(std::size_t index) const noexcept;
    void setFourteenBitsAt(std::size_t index, quint16 value) noexcept;
    quint8 *mutableBytes() noexcept { return packet_.bytes.data(); }

private:
    static std::shared_ptr<ZEPMIDIMessage> makeMessage(const ZEPMIDIMessageClass &messageClass, const quint8 *bytes,
                                                       std::size_t count, double timestamp, bool countGiven);

    ZEPMIDIPacket packet_;
};
