/*
 * Registers the VU meter and finds its lamp and needle traces by walking the trace list in order;
 * the first VUMeterTrace with exactly the wanted type is returned.
 */
#include "meters/level/needle/VUMeter.h"

#include "meters/level/needle/VUMeterTrace.h"
#include "meters/window/MeterWindowController.h"

REGISTER_METER(VUMeter)
REGISTER_METER_WINDOW_SIZE(VUMeter, QSize(320, 132), QSizeF(320, 132))

namespace {

std::shared_ptr<VUMeterTrace> firstTraceOfType(const Meter::Traces &traces, const QString &type)
{
    // Entries of another class fail the cast and are passed over.
    for (const auto &entry : traces)
        if (auto trace = std::dynamic_pointer_cast<VUMeterTrace>(entry); trace && trace->type() == type)
            return trace;
    return nullptr;
}

} // namespace

std::shared_ptr<VUMeterTrace> VUMeter::LEDTrace() const
{
    return firstTraceOfType(traces(), QStringLiteral("led"));
}

std::shared_ptr<VUMeterTrace> VUMeter::firstNeedleTrace() const
{
    return firstTraceOfType(traces(), QStringLiteral("needle"));
}
