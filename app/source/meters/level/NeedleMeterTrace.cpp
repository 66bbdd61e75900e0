/*
 * Sets up a needle meter's trace with a default measurement and ballistic and supplies its legacy
 * measurement names.
 */
#include "meters/level/NeedleMeterTrace.h"

NeedleMeterTrace::NeedleMeterTrace(const QString &defaultMeasurement, const QString &defaultBallistic)
    : LevelPipelineTrace(defaultBallistic, QStringLiteral("white"))
{
    setMeasurement(defaultMeasurement);
}

const QStringList &NeedleMeterTrace::legacyMeasurements() const
{
    return Names::measurements;
}
