#pragma once

#include <QString>

/*
    The user defaults' keys, in one place for every class that registers,
    reads, writes or observes them (the delegate registers them all). The
    strings are stored in users' settings: never change one.
*/
struct DefaultsKey
{
    // The sources.
    static inline const QString inputDeviceEnabled = QStringLiteral("inputDeviceEnabled");
    static inline const QString inputDeviceUID = QStringLiteral("inputDeviceUID");
    static inline const QString networkEnabled = QStringLiteral("networkEnabled");
    static inline const QString networkNumberOfChannels = QStringLiteral("networkNumberOfChannels");
    // The network source's own settings (its Settings sheet), a dictionary.
    static inline const QString networkConfiguration = QStringLiteral("networkConfiguration");
    static inline const QString playerEnabled = QStringLiteral("playerEnabled");
    static inline const QString playerNumberOfChannels = QStringLiteral("playerNumberOfChannels");
    static inline const QString defaultInput = QStringLiteral("defaultInput");

    // The output device; a router is stored per device under the prefix
    // followed by the device's UID (its number changes from run to run).
    static inline const QString outputDeviceUID = QStringLiteral("outputDeviceUID");
    static inline const QString outputDeviceRouterPrefix = QStringLiteral("outputDeviceRouter_");

    // The meters and the shared lists.
    static inline const QString meters = QStringLiteral("meters");
    static inline const QString ballistics = QStringLiteral("ballistics");
    static inline const QString gradients = QStringLiteral("gradients");
    static inline const QString bundles = QStringLiteral("bundles");
    static inline const QString legacyBallistics = QStringLiteral("Ballistics");
    static inline const QString legacyGradients = QStringLiteral("Gradients");

    // Appearance and units.
    static inline const QString delayUnits = QStringLiteral("delayUnits");
    static inline const QString gridBrightness = QStringLiteral("gridBrightness");
    static inline const QString tipSize = QStringLiteral("tipSize");

    // Where the set documents' panels start.
    static inline const QString lastSetFolder = QStringLiteral("lastSetFolder");

    // Updates and web pages.
    static inline const QString releaseChannel = QStringLiteral("releaseChannel");
    static inline const QString productWebSite = QStringLiteral("productWebSite");
    static inline const QString supportWebSite = QStringLiteral("supportWebSite");
    static inline const QString whatsNewWebPage = QStringLiteral("whatsNewWebPage");
};
