/*
 * Turns the running totals of ended stretches into differences between looks. The constructor and
 * look() both store the totals they saw, so each stretch is told of once.
 */
#include "audio/ZEPLostInputReport.h"

ZEPLostInputReport::ZEPLostInputReport(const ZEPLostInputStretches &stretches) noexcept : stretches_(stretches)
{
    const ZEPLostInputStretches::Stretch last = stretches_.lastEnded();
    toldStretches_ = last.ended;
    toldLost_ = last.totalLostFrames;
}

std::optional<ZEPLostInputReport::News> ZEPLostInputReport::look() noexcept
{
    const ZEPLostInputStretches::Stretch last = stretches_.lastEnded();
    if (last.ended == toldStretches_)
        return std::nullopt;
    // Told 2 stretches and 500 lost, then finding 5 and 9500, gives 3 and 9000.
    const News news{last, last.ended - toldStretches_, last.totalLostFrames - toldLost_};
    toldStretches_ = last.ended;
    toldLost_ = last.totalLostFrames;
    return news;
}

QString ZEPLostInputReport::News::others(const QString &unit) const
{
    if (stretches < 2)
        return {};
    return QStringLiteral(" (%1 stretches since the last report, %2 %3 in all)").arg(stretches).arg(lost).arg(unit);
}
