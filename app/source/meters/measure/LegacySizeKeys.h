#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

/*
    Older documents chose a meter's label or ruler size with a switch
    ("showLabels", "showRulers") and one shared "textSize": the switch off
    means "none"; on, the text size 9 means "small", 10 "medium" and 12
    "large", and any other size leaves the setting as it is.
*/
namespace LegacySizeKeys {

inline const QString showLabels = QStringLiteral("showLabels");
inline const QString showRulers = QStringLiteral("showRulers");
inline const QString textSize = QStringLiteral("textSize");

// The size name the switch under `showKey` and "textSize" give; none when
// the switch is absent or the text size says nothing.
std::optional<QString> sizeName(const QVariantMap &properties, const QString &showKey);

} // namespace LegacySizeKeys
