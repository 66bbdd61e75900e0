#pragma once

#include "foundation/system/ZEPError.h"

#include <QStringList>
#include <QVariant>

#include <functional>

class NetworkAudioGenerator;
class ZEPUserDefaults;

/*
    Keeps the network source's settings, those of its Settings sheet
    (address or group, source, UDP port, interface, channels, encoding,
    jitter depth), in the user defaults (DefaultsKey::networkConfiguration), so
    they outlive the program: `restore` gives the stored settings to the
    source when the stream is made, and once `follow` is called every
    configuration the source takes is stored at once.

    The stored dictionary is outside bytes: each value goes to the source
    alone, which checks its type and range, and a value it refuses is told
    (by its setting's name, the value stored and the default used in its
    place) while the others are kept. The settings as restored are stored
    again, so a refused value is told once.

    Main thread. The source must outlive the keeper.
*/
class NetworkSourceSettings
{
public:
    NetworkSourceSettings(ZEPUserDefaults &defaults, NetworkAudioGenerator &source);
    // Stops following the source.
    ~NetworkSourceSettings();
    NetworkSourceSettings(const NetworkSourceSettings &) = delete;
    NetworkSourceSettings &operator=(const NetworkSourceSettings &) = delete;

    // Gives the stored settings to the source. The error (a StreamError)
    // names every stored value the source refused; null when none was.
    ZEPErrorRef restore();
    // From now on stores every configuration the source takes, then calls
    // `changed`.
    void follow(std::function<void()> changed);

    // Gives `stored` (the defaults' value, if any) to the source, value by
    // value; what is told of each value refused (empty: none).
    static QStringList restoreInto(NetworkAudioGenerator &source, const QVariant &stored);

private:
    // The source's configuration, as stored.
    QVariantMap sourceConfiguration() const;
    void store();

    ZEPUserDefaults &defaults_;
    NetworkAudioGenerator &source_;
};
