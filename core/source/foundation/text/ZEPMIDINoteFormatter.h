#pragma once

#include "foundation/text/ZEPFormatter.h"

/*
    MIDI note numbers 0 to 127 as note names, octaves counted so that note
    60 is "C3" and note 0 is "C-2". Parsing reads a note name ("Bb3",
    "c#-1", "A") or a bare number; note names are held to 0...127, bare
    numbers are not. The partial check lets only a note letter start a
    name, followed by "#b0123456789-" with "b", "-" and "#" at most once.
*/
class ZEPMIDINoteFormatter : public ZEPFormatter
{
public:
    QString stringForObjectValue(const QVariant &value) const override;
    // Always true; an empty text reads a null value.
    [[nodiscard]] bool getObjectValue(QVariant &value, const QString &string,
                                      QString *errorDescription = nullptr) const override;
    bool isPartialStringValid(const QString &partialString, QString *newEditingString = nullptr,
                              QString *errorDescription = nullptr) const override;
};
