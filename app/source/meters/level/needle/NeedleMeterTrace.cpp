#include "meters/level/needle/NeedleMeterTrace.h"

NeedleMeterTrace::NeedleMeterTrace(const QString &defaultMeasurement, const QString &defaultBallistic)
    : LevelPipelineTrace(defaultBallistic, QStringLiteral("white"))
{
    setMeasurement(defaultMeasurement);
}

// The measurements older documents knew, by their numbers ("fullScale"
// came later and has none).
const QStringList &NeedleMeterTrace::legacyMeasurements() const
{
    static const QStringList numbered = Names::measurements.first(4);
    return numbered;
}
