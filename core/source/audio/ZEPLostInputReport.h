#pragma once

#include "audio/ZEPLostInputStretches.h"

#include <QString>

#include <optional>

/*
    The news a log tells of stretches of lost input: what ended since its
    last look. A look finds the last stretch that ended and, when more than
    one ended since the look before, how many and what they lost together,
    so a log that looks once a second writes one line however often the
    input broke:

        ZEPLostInputReport report(stretches);      // what ended before is old news
        if (const auto news = report.look())
            qWarning() << "Input lost:" << news->last.lostFrames << news->others(QStringLiteral("frames"));

    One reader thread; the stretches must outlive the report.
*/
class ZEPLostInputReport
{
public:
    struct News
    {
        ZEPLostInputStretches::Stretch last; // the last stretch that ended
        quint64 stretches = 0; // stretches that ended since the last look, the last one included
        quint64 lost = 0; // what they lost together

        // " (3 stretches since the last report, 9000 frames in all)" when more than
        // one stretch ended, with `unit` naming what was lost; empty otherwise.
        QString others(const QString &unit) const;
    };

    explicit ZEPLostInputReport(const ZEPLostInputStretches &stretches) noexcept;

    // The stretches that ended since the last look; none when none did.
    std::optional<News> look() noexcept;

private:
    const ZEPLostInputStretches &stretches_;
    quint64 toldStretches_ = 0;
    quint64 toldLost_ = 0;
};
