#pragma once

#include <QString>
#include <QUrl>
#include <QVariantMap>

class ZEPUserDefaults;

/*
    What the application sets up before anything reads the user defaults:
    the registered defaults (the default devices, their router, the
    bundles, the web addresses) and the user's Music folder. Registered
    values are never written to the store. Main thread.
*/
class ApplicationDefaults
{
public:
    // Finds the default input and output devices and registers the
    // defaults for them in `defaults`, and declares the kinds of the
    // application's settings that have no registered default.
    static void registerForDefaultDevices(ZEPUserDefaults &defaults);
    // A value of the kind of each application setting without a
    // registered default (see ZEPUserDefaults::declareKinds).
    static QVariantMap declaredKinds();
    // The registered defaults for the given default devices (null when
    // there is none); see the application's settings for the keys.
    static QVariantMap registrationDefaults(const QString &inputDeviceUID, qint64 outputDeviceID,
                                            const QString &outputDeviceUID, qint64 outputChannels);
    // The stored router that ties input i to output i for i below the
    // smaller of `outputChannels` and 48 (none for a failed count).
    static QVariantMap defaultRouterProperties(qint64 outputChannels);

    // The user's Music folder + "Mirovan".
    static QUrl musicFolder();
    // Makes the Music folder when it is missing; a folder that cannot be
    // made is no reason not to start, so a failure is not reported.
    static void makeMusicFolder();

private:
    // The most channels the default router ties, one to one.
    static constexpr qint64 maximumRouterTies = 48;
};
