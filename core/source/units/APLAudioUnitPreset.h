#pragma once

#include "foundation/system/ZEPError.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <optional>

class APLAudioUnitAudioProcessor;

// Why a preset could not be used; the strings tables key the reasons by
// number.
ZEP_DECLARE_ERROR_WITH_CODES(APLAudioUnitPresetError, Unreadable = 1, RefusedByUnit = 2, NoState = 3, InvalidName = 4)

/*
    Audio-unit preset files: a property-list dictionary, the unit's whole
    state (its class information) as the unit gives and takes it, in a file
    with the extension "aupreset". Presets live in folders per maker and
    unit: the user's under the first XDG data folder
    ("$XDG_DATA_HOME/Audio/Presets/<maker>/<unit>"), everyone's under the
    other XDG data folders ("$XDG_DATA_DIRS" entries, the same subfolder).

    Files are written whole to a temporary file that then replaces the
    old one, so a failed write never loses a preset. Main thread.
*/
namespace APLAudioUnitPreset {

inline const QString extension = QStringLiteral("aupreset");
// The largest preset file read: a unit's state is its parameters and a few
// names, a few kilobytes.
inline constexpr qint64 MaximumFileSize = qint64(16) << 20;

// The state a preset file's bytes hold: a dictionary, else none.
std::optional<QVariantMap> stateFromData(const QByteArray &data);

// Sets the file's state as the unit's state; false with the error when the
// file cannot be read (a FIFO, a device or a file over MaximumFileSize
// among them) or the unit refuses it (the unit then is unchanged).
[[nodiscard]] bool loadIntoProcessor(const QUrl &file, APLAudioUnitAudioProcessor &processor,
                                     ZEPErrorRef *error = nullptr);
// Writes the unit's state to the file (replacing it whole).
[[nodiscard]] bool saveFromProcessor(const APLAudioUnitAudioProcessor &processor, const QUrl &file,
                                     ZEPErrorRef *error = nullptr);

// A typed preset name as a file name: every "/" becomes "_"; none for a
// name that is empty, "." or "..".
std::optional<QString> fileNameForPresetName(const QString &name);

// "<user data folder>/Audio/Presets/<manufacturer>/<name>".
QUrl userFolder(const QString &manufacturer, const QString &name);
// The first of the system data folders that holds
// "Audio/Presets/<manufacturer>/<name>"; the first system data folder's
// when none does; empty without system data folders.
QUrl systemFolder(const QString &manufacturer, const QString &name);

} // namespace APLAudioUnitPreset
