// The framework's FFTW measuring program: measures one transform and
// prints the wisdom FFTW then holds, as FFTW writes it.
//
//     zepcore-fftw-measure forward 131072
//
// `ZEPFFTWisdom` runs it beside the library (libZEPCore.so) and imports
// what it prints: FFTW's planner runs in one thread of a process at a
// time, so measuring in a process of its own leaves the asking program's
// planner free for the seconds a long transform takes to measure.
// Exit status 0 with the wisdom on standard output; 1 when FFTW makes no
// plan or the output cannot be written; 2 for arguments it does not take.
#include "audio/ZEPFFTWisdomScratch.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr long largestLength = 1L << 17;

bool transformNamed(const char *name, ZEPFFTWisdom::Transform &transform)
{
    if (std::strcmp(name, "forward") == 0)
        transform = ZEPFFTWisdom::Transform::Forward;
    else if (std::strcmp(name, "inverse") == 0)
        transform = ZEPFFTWisdom::Transform::Inverse;
    else
        return false;
    return true;
}

// N, when the text is a whole number from 2 to the largest length.
long lengthNamed(const char *text)
{
    char *end = nullptr;
    const long n = std::strtol(text, &end, 10);
    return *text && *end == '\0' && n >= 2 && n <= largestLength ? n : 0;
}

} // namespace

int main(int argc, char *argv[])
{
    ZEPFFTWisdom::Transform transform{};
    const long n = argc == 3 ? lengthNamed(argv[2]) : 0;
    if (n == 0 || !transformNamed(argv[1], transform)) {
        std::fprintf(stderr, "usage: %s forward|inverse N (2 <= N <= %ld)\n", argv[0], largestLength);
        return 2;
    }
    const std::string wisdom = ZEPFFTWisdomScratch(int(n)).measuredWisdom(transform);
    if (wisdom.empty())
        return 1;
    return std::fwrite(wisdom.data(), 1, wisdom.size(), stdout) == wisdom.size() && std::fflush(stdout) == 0 ? 0 : 1;
}
