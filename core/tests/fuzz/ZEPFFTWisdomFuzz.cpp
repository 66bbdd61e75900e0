// Fuzz target for the FFT wisdom file: any bytes in the file, read as the
// program reads it at start (our size bound, then FFTW's wisdom reader),
// then a transform planned and run, which must transform right whatever
// the file held. The test binary runs it over deterministic inputs; the
// sanitizer stage builds it as a libFuzzer program (docs/FUZZING.md).
#include "audio/ZEPFFTWisdom.h"
#include "audio/ZEPRealFFT.h"
#include "fuzz/ZEPFuzzEntry.h"

#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <cstdlib>

int ZEPFFTWisdomFuzzOneInput(const std::uint8_t *data, std::size_t size)
{
    static QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("fftw-wisdom"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    // The wisdom read stays with FFTW's planner after the object goes, and
    // with no object living nothing is measured: the transform below plans
    // from what the file gave, or estimates, and the run stays with the
    // reader rather than the measuring queue.
    {
        const ZEPFFTWisdom wisdom(path);
    }
    {
        // An impulse at sample 1: every packed bin from 1 on has magnitude 2.
        auto fft = ZEPRealFFT::create(4);
        if (!fft)
            std::abort();
        for (int i = 0; i < 16; ++i)
            fft->input()[i] = i == 1 ? 1.0f : 0.0f;
        fft->forward();
        float magnitudes[8];
        fft->magnitudes(magnitudes);
        for (int k = 1; k < 8; ++k)
            if (std::fabs(magnitudes[k] - 2.0f) > 1e-5f)
                std::abort();
    }
    // The next input starts from no wisdom.
    ZEPFFTWisdom::forgetMeasuredPlans();
    return 0;
}

ZEP_LIBFUZZER_ENTRY(ZEPFFTWisdomFuzzOneInput)
