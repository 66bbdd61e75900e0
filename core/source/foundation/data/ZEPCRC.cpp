/*
 * Runs bytes through a shift register, eight bits per step with a table or one bit per step for
 * narrow orders. The buffer, data and string calls all end in crcForBuffer, which loads the
 * register, picks the stepping method and then applies output reflection, final XOR and mask. The
 * table depends on order, polynomial and input reflection, so setting one of these drops it and
 * the next computation that needs it builds it again.
 */
#include "foundation/data/ZEPCRC.h"

#include <cstring>

namespace {

// The byte-wise table needs room for a whole byte above the register's top.
constexpr quint32 kSmallestTableOrder = 8;

} // namespace

ZEPCRC::ZEPCRC() : ZEPCRC(32, 0x04C11DB7u, 0xFFFFFFFFu, 0xFFFFFFFFu, true, true) {}

ZEPCRC ZEPCRC::crcForCCITT16()
{
    return ZEPCRC(16, 0x1021u, 0, 0xFFFFu, false, false);
}

ZEPCRC::ZEPCRC(quint32 order, quint32 polynomial, quint32 initialValue, quint32 xorValue, bool reflectInput,
               bool reflectOutput)
    : reflectOutput_(reflectOutput)
{
    // The order comes first because the next three setters test their values against the mask it
    // sets.
    setOrder(order);
    setPolynomial(polynomial);
    setInitialValue(initialValue);
    setXorValue(xorValue);
    setReflectInput(reflectInput);
}

quint32 ZEPCRC::reflect(quint32 value, quint32 bits) noexcept
{
    if (bits == 0)
        return value;
    quint32 result = 0;
    const quint32 lowBits = bits < 32 ? bits : 32;
    for (quint32 i = 0; i < lowBits; ++i) {
        // With more than 32 bits some destinations lie outside the result and are skipped: for 40
        // bits, bit 0 would go to bit 39, while bit 8 lands on bit 31.
        const quint32 destination = bits - 1 - i;
        if ((value >> i) & 1u && destination < 32)
            result |= 1u << destination;
    }
    return result;
}

void ZEPCRC::setOrder(quint32 order) noexcept
{
    if (order < 1 || order > 32)
        return;
    order_ = order;
    highBit_ = 1u << (order - 1);
    // Built from the high bit because shifting a 32-bit one by 32 is undefined. Order 16 gives
    // 0x8000 and 0xFFFF.
    mask_ = (highBit_ - 1) | highBit_;
    table_.reset();
}

void ZEPCRC::setPolynomial(quint32 polynomial) noexcept
{
    if (polynomial & ~mask_)
        return;
    polynomial_ = polynomial;
    table_.reset();
}

void ZEPCRC::setInitialValue(quint32 initialValue) noexcept
{
    // The table does not depend on this value, so it stays valid.
    if (!(initialValue & ~mask_))
        initialValue_ = initialValue;
}

void ZEPCRC::setXorValue(quint32 xorValue) noexcept
{
    if (!(xorValue & ~mask_))
        xorValue_ = xorValue;
}

void ZEPCRC::setReflectInput(bool reflectInput) noexcept
{
    reflectInput_ = reflectInput;
    table_.reset();
}

const ZEPCRC::Table &ZEPCRC::table()
{
    if (!table_)
        buildTable();
    return *table_;
}

void ZEPCRC::buildTable()
{
    // Needs an order of at least 8, or the shift by order_ - 8 would wrap. Bits pushed above the
    // order are masked off at the end: for order 16 and polynomial 0x1021, entry 1 starts as
    // 0x0100, reaches 0x8000 after seven shifts, and the eighth leaves 0x1021.
    auto table = std::make_unique<Table>();
    for (quint32 i = 0; i < 256; ++i) {
        quint32 c = reflectInput_ ? reflect(i, 8) : i;
        c <<= order_ - 8;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & highBit_) ? (c << 1) ^ polynomial_ : c << 1;
        if (reflectInput_)
            c = reflect(c, order_);
        (*table)[i] = c & mask_;
    }
    table_ = std::move(table);
}

quint32 ZEPCRC::registerAfterTable(quint32 r, const unsigned char *bytes, quint64 length)
{
    const Table &entries = table();
    if (reflectInput_) {
        for (quint64 i = 0; i < length; ++i)
            r = (r >> 8) ^ entries[(r ^ bytes[i]) & 0xFFu];
    } else {
        // Bits above the order pile up in r here; the index drops them through & 0xFF and
        // crcForBuffer masks the result.
        for (quint64 i = 0; i < length; ++i)
            r = (r << 8) ^ entries[(bytes[i] ^ (r >> (order_ - 8))) & 0xFFu];
    }
    return r;
}

// Orders below 8 bits: the same register arithmetic, one bit at a time.
quint32 ZEPCRC::registerAfterBits(quint32 r, const unsigned char *bytes, quint64 length) const noexcept
{
    const quint32 reflectedPolynomial = reflect(polynomial_, order_);
    for (quint64 i = 0; i < length; ++i) {
        if (reflectInput_) {
            r ^= bytes[i];
            for (int bit = 0; bit < 8; ++bit)
                r = (r & 1u) ? (r >> 1) ^ reflectedPolynomial : r >> 1;
        } else {
            for (int bit = 7; bit >= 0; --bit) {
                const bool feedback = (((r & highBit_) != 0) != (((bytes[i] >> bit) & 1u) != 0));
                r = (r << 1) & mask_;
                if (feedback)
                    r ^= polynomial_;
            }
        }
    }
    return r;
}

quint32 ZEPCRC::crcForBuffer(const void *buffer, quint64 length)
{
    const auto *bytes = static_cast<const unsigned char *>(buffer);
    if (!bytes)
        length = 0;
    // With reflected input the register runs mirrored, so the initial value is mirrored too.
    quint32 r = reflectInput_ ? reflect(initialValue_, order_) : initialValue_;
    r = order_ >= kSmallestTableOrder ? registerAfterTable(r, bytes, length) : registerAfterBits(r, bytes, length);
    // The register is already mirrored when input is reflected, so it is turned only when the two
    // settings differ.
    if (reflectInput_ != reflectOutput_)
        r = reflect(r, order_);
    return (r ^ xorValue_) & mask_;
}

quint32 ZEPCRC::crcForData(const QByteArray &data)
{
    return crcForBuffer(data.constData(), static_cast<quint64>(data.size()));
}

quint32 ZEPCRC::crcForString(const QString &string)
{
    const QByteArray utf8 = string.toUtf8();
    return crcForBuffer(utf8.constData(), std::strlen(utf8.constData()));
}
