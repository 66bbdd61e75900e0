#include "meters/measure/SignalFront.h"
#include "meters/model/MeterTrace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// The signal front every bundle trace holds: one gain rule for every
// family, announced by the trace under its own key.

namespace {

const char *const frontTraces[] = {"LevelMeterTrace",    "LeqMeterTrace",          "OscilloscopeMeterTrace",
                                   "WaveformMeterTrace", "SpectrographMeterTrace", "SpectrogramMeterTrace"};

} // namespace

// Each row: a stored "gain" and the gain the trace then holds (starting
// from 6 dB): kept within ±240 dB, what is not finite ignored.
TEST(SignalFrontTest, EveryFamilyHoldsTheGainByOneRule)
{
    const double infinity = std::numeric_limits<double>::infinity();
    const struct
    {
        const char *what;
        double stored;
        double held;
    } rows[] = {
        {"within range", -12, -12},
        {"too loud", 1e9, SignalFront::maximumGain},
        {"too quiet", -1e9, -SignalFront::maximumGain},
        {"not a number", std::nan(""), 6},
        {"endless", infinity, 6},
        {"endlessly quiet", -infinity, 6},
    };
    for (const char *className : frontTraces) {
        for (const auto &row : rows) {
            const auto trace = MeterTrace::traceWithClassName(QLatin1String(className));
            ASSERT_TRUE(trace) << className;
            trace->setProperties({{SignalFront::Key::gain, 6.0}});
            int announced = 0;
            const ZEPObservation observation =
                trace->observe(SignalFront::Key::gain, [&announced](const ZEPObservedChange &) { ++announced; });
            trace->setProperties({{SignalFront::Key::gain, row.stored}});
            EXPECT_EQ(trace->properties().value(SignalFront::Key::gain).toDouble(), row.held)
                << className << ": " << row.what;
            EXPECT_EQ(announced, std::isfinite(row.stored) ? 1 : 0) << className << ": " << row.what;
        }
    }
}
