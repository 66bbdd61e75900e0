#pragma once

/*
    The 80-bit extended floats of audio file headers (the sample rate in an
    AIFF COMM chunk): IEEE 754 double-extended, big-endian, 10 bytes; bit 7
    of byte 0 the sign, the rest of bytes 0-1 the exponent (bias 16383),
    bytes 2-9 the 64-bit mantissa with its leading bit written out.

    Both functions are pure, allocate nothing and may run on any thread.
*/

// The value of the 10 bytes at `bytes`. All-zero bytes give 0 (-0 with the
// sign set); the exponent 0x7FFF gives infinity (also for a not-a-number
// pattern), negative with the sign set.
double ZEPDoubleFromExtended80(const unsigned char *bytes) noexcept;

// Writes `value` as 10 bytes at `destination`. Zero (either sign) gives ten
// zero bytes; infinity and not-a-number give the exponent 0x7FFF with the
// value's sign and a zero mantissa.
void ZEPGetExtended80ForDouble(unsigned char *destination, double value) noexcept;
