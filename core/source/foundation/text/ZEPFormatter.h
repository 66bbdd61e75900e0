#pragma once

#include <QString>
#include <QVariant>

#include <optional>

/*
    The base of the formatters that turn values into texts and back (time,
    decibels, note names, sample notations). A text field or table shows
    `stringForObjectValue`, parses the typed text with `getObjectValue` and
    asks `isPartialStringValid` while the user types.

        ZEPDecibelFormatter formatter;
        formatter.stringForObjectValue(0.5);        // "-6.0 dB"
        formatter.objectValueForString("-6 dB");    // about 0.501

    Values are numbers in QVariants; a null QVariant shows as a null text.
    Main thread (or any one thread at a time); allocates.
*/
class ZEPFormatter
{
public:
    virtual ~ZEPFormatter();

    // The display text of the value; a null text for a null value.
    virtual QString stringForObjectValue(const QVariant &value) const = 0;
    // Reads a typed text into `value`. False when the text cannot be read,
    // with a reason in `errorDescription` when one was asked for and the
    // formatter has one. The base reads nothing.
    [[nodiscard]] virtual bool getObjectValue(QVariant &value, const QString &string,
                                              QString *errorDescription = nullptr) const;
    // Whether a text being typed may stand. The base accepts every text.
    virtual bool isPartialStringValid(const QString &partialString, QString *newEditingString = nullptr,
                                      QString *errorDescription = nullptr) const;

    // `getObjectValue` without an error text: the value, or null on failure.
    QVariant objectValueForString(const QString &string) const;

protected:
    // The value as a number; none for a null value or one that is no number.
    static std::optional<double> numberValue(const QVariant &value);
    // The number a text starts with, as C's strtod reads it after leading
    // spaces; 0 when it starts with none.
    static double leadingDouble(const QString &text);
    // The integer a text starts with (a sign allowed); 0 when none.
    static qint64 leadingInteger(const QString &text);
};
