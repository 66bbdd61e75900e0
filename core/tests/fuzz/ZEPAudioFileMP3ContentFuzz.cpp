// Fuzz target for the MP3 reader: the ID3v2 tag, libmpg123's frame and
// header parsing through our byte source (LAME and Xing headers, the
// scan), seeking and reading. The test binary runs it over deterministic
// inputs; the sanitizer stage builds it as a libFuzzer program
// (docs/FUZZING.md).
#include "files/compressed/ZEPAudioFileMP3Content.h"
#include "fuzz/ZEPAudioFileCodecFuzzCheck.h"
#include "fuzz/ZEPFuzzEntry.h"

int ZEPAudioFileMP3ContentFuzzOneInput(const std::uint8_t *data, std::size_t size)
{
    return ZEPAudioFileCodecFuzzCheck<ZEPAudioFileMP3Content>(data, size);
}

ZEP_LIBFUZZER_ENTRY(ZEPAudioFileMP3ContentFuzzOneInput)
