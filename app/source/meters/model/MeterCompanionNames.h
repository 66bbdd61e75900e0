#pragma once

#include <QString>

/*
    The names by which the meter framework finds a meter class's
    companions: "<class>Trace", "<class>Processor", "<class>ViewController",
    "<class>WindowController", "<class>PopoverController" and the presets
    folder "<class> Presets", whose "default" preset new meters take.

    A look-up that finds nothing falls back (a plain trace that measures
    nothing, the base view controller that draws nothing, no popover, no
    default settings), which would let a family with a missing or misnamed
    piece pass unnoticed. So each look-up that falls back calls
    `reportMissing`, which logs the name once per run. The processor is
    the exception: families measure in their traces and need none of their
    own, so its absence is no fault and is not reported. Any thread.
*/
namespace MeterCompanionNames {

QString trace(const QString &meterClass);
QString processor(const QString &meterClass);
QString viewController(const QString &meterClass);
QString windowController(const QString &meterClass);
QString popoverController(const QString &meterClass);
QString presetsFolder(const QString &meterClass);

// Logs that `companion` (one of the names above) of the meter class was
// not found, the first time it is reported.
void reportMissing(const QString &meterClass, const QString &companion);

} // namespace MeterCompanionNames
