#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>

/*
    Cyclic redundancy checks with a freely chosen parameter set: width
    (order), polynomial (without its top bit), initial value, final XOR and
    input/output reflection, computed a byte at a time through a 256-entry
    table built on the first computation.

        ZEPCRC crc;                                  // CRC-32 (zip, Ethernet)
        quint32 sum = crc.crcForData(bytes);
        quint32 cdText = ZEPCRC::crcForCCITT16().crcForData(pack);

    Set the order before the other values: each setter ignores a value with
    bits above the order. Output reflection is fixed by the constructor.
    Orders below 8 are computed bit by bit instead of through the table.

    Not thread-safe: one object is used by one thread at a time (the first
    computation writes the table). Allocates 1 KiB on the first computation.
*/
class ZEPCRC
{
public:
    // The standard CRC-32: polynomial 0x04C11DB7, initial value and final
    // XOR 0xFFFFFFFF, reflected input and output; "123456789" gives 0xCBF43926.
    ZEPCRC();

    // The same as the constructor, as a class operation.
    static ZEPCRC crc() { return ZEPCRC(); }
    // CRC-16/GSM: polynomial 0x1021, initial value 0, final XOR 0xFFFF, no
    // reflection; "123456789" gives 0xCE3C. CD-TEXT packs carry it.
    static ZEPCRC crcForCCITT16();

    ZEPCRC(ZEPCRC &&) noexcept = default;
    ZEPCRC &operator=(ZEPCRC &&) noexcept = default;
    ZEPCRC(const ZEPCRC &) = delete;
    ZEPCRC &operator=(const ZEPCRC &) = delete;

    // The CRC of `length` bytes at `buffer` (null with length 0 is allowed).
    quint32 crcForBuffer(const void *buffer, quint64 length);
    quint32 crcForData(const QByteArray &data);
    // The CRC of the text's UTF-8 bytes up to the first zero byte.
    quint32 crcForString(const QString &string);

    // The low `bits` bits of `value` in reverse order (bit 0 becomes bit
    // bits - 1); higher bits are dropped; 0 bits returns the value as it is.
    static quint32 reflect(quint32 value, quint32 bits) noexcept;

    // Accepts 1 to 32 and ignores anything else.
    void setOrder(quint32 order) noexcept;
    // The three value setters ignore a value with bits above the order.
    void setPolynomial(quint32 polynomial) noexcept;
    void setInitialValue(quint32 initialValue) noexcept;
    void setXorValue(quint32 xorValue) noexcept;
    void setReflectInput(bool reflectInput) noexcept;

private:
    using Table = std::array<quint32, 256>;

    ZEPCRC(quint32 order, quint32 polynomial, quint32 initialValue, quint32 xorValue, bool reflectInput,
           bool reflectOutput);

    const Table &table();
    void buildTable();
    quint32 registerAfterTable(quint32 r, const unsigned char *bytes, quint64 length);
    quint32 registerAfterBits(quint32 r, const unsigned char *bytes, quint64 length) const noexcept;

    quint32 order_ = 32;
    quint32 polynomial_ = 0;
    quint32 initialValue_ = 0;
    quint32 xorValue_ = 0;
    bool reflectInput_ = false;
    bool reflectOutput_ = false;
    quint32 mask_ = 0xFFFFFFFFu;
    quint32 highBit_ = 0x80000000u;
    std::unique_ptr<Table> table_;
};
