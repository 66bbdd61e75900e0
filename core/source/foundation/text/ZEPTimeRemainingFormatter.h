#pragma once

#include "foundation/text/ZEPFormatter.h"

/*
    A remaining time in seconds as a rough phrase of the strings tables:
    "less than a second", "about 5 seconds", "about 2 minutes", "about 2
    hours". 0 and the largest float values read "calculating" (the time is
    not known yet). It does not parse.
*/
class ZEPTimeRemainingFormatter : public ZEPFormatter
{
public:
    QString stringForObjectValue(const QVariant &value) const override;
};
