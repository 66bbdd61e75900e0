/*
 * Converts between double and the ten-byte extended format. Both directions handle the 64-bit
 * mantissa as two 32-bit halves, since each half fits a double exactly, and use ldexp or frexp to
 * move between the value and its power of two. Zero, infinity and not-a-number take separate
 * paths.
 */
#include "foundation/data/ZEPExtended80.h"

#include <cmath>
#include <cstdint>

namespace {

// An unscaled 1.0 is stored with exponent 16383 and only the mantissa's top bit set.
constexpr int kExponentBias = 16383;
constexpr std::uint32_t kInfiniteExponent = 0x7FFF;
constexpr double kTwoTo32 = 4294967296.0;

std::uint32_t readBig32(const unsigned char *bytes) noexcept
{
    return (std::uint32_t(bytes[0]) << 24) | (std::uint32_t(bytes[1]) << 16) | (std::uint32_t(bytes[2]) << 8)
           | std::uint32_t(bytes[3]);
}

void writeBig32(unsigned char *bytes, std::uint32_t value) noexcept
{
    bytes[0] = static_cast<unsigned char>(value >> 24);
    bytes[1] = static_cast<unsigned char>(value >> 16);
    bytes[2] = static_cast<unsigned char>(value >> 8);
    bytes[3] = static_cast<unsigned char>(value);
}

void writeSignAndExponent(unsigned char *bytes, bool negative, std::uint32_t exponent) noexcept
{
    bytes[0] = static_cast<unsigned char>((negative ? 0x80 : 0) | ((exponent >> 8) & 0x7F));
    bytes[1] = static_cast<unsigned char>(exponent);
}

} // namespace

double ZEPDoubleFromExtended80(const unsigned char *bytes) noexcept
{
    const bool negative = (bytes[0] & 0x80) != 0;
    const int exponent = ((bytes[0] & 0x7F) << 8) | bytes[1];
    const std::uint32_t hi = readBig32(bytes + 2);
    const std::uint32_t lo = readBig32(bytes + 6);

    // The mantissa's top bit weighs 2 to the unbiased exponent, hence the 31 and 63. For 44100 the
    // exponent is 0x400E and hi is 0xAC440000, so hi is scaled by 2 to the -16, giving 0xAC44.
    double value;
    if (exponent == 0 && hi == 0 && lo == 0)
        value = 0.0;
    else if (exponent == int(kInfiniteExponent))
        value = HUGE_VAL;
    else // ldexp scales without shifting, so tiny and huge exponents are safe
        value = std::ldexp(double(hi), exponent - kExponentBias - 31)
                + std::ldexp(double(lo), exponent - kExponentBias - 63);
    return negative ? -value : value;
}

void ZEPGetExtended80ForDouble(unsigned char *destination, double value) noexcept
{
    const bool negative = std::signbit(value);
    const double magnitude = std::fabs(value);
    // Clearing first lets the zero and infinity paths return without writing a mantissa.
    for (int i = 0; i < 10; ++i)
        destination[i] = 0;
    if (magnitude == 0.0)
        return;

    int x = 0;
    double fraction = std::frexp(magnitude, &x);
    // frexp hands infinity and not-a-number back as the fraction, and the negated comparison
    // catches both.
    if (x > 16384 || !(fraction < 1.0)) {
        writeSignAndExponent(destination, negative, kInfiniteExponent);
        return;
    }
    // frexp gives a fraction from 0.5 up to 1, while the format counts from 1 up to 2, so the
    // exponent is one less than x: 44100 has x = 16 and stores 16398.
    int exponent = x + 16382;
    if (exponent < 0) {
        fraction = std::ldexp(fraction, exponent);
        exponent = 0;
    }
    const double scaled = fraction * kTwoTo32;
    const double hi = std::floor(scaled);
    const double lo = std::floor((scaled - hi) * kTwoTo32);
    writeSignAndExponent(destination, negative, std::uint32_t(exponent));
    writeBig32(destination + 2, std::uint32_t(hi));
    writeBig32(destination + 6, std::uint32_t(lo));
}
