#include "application/ApplicationDefaults.h"

#include "devices/ZEPAudioDevice.h"
#include "foundation/observation/ZEPUserDefaults.h"
#include "foundation/system/ZEPURLExtension.h"
#include "graph/ZEPChannelRouter.h"
#include "meters/settings/ApplicationLists.h"
#include "meters/settings/DefaultsKey.h"
#include "stream/Stream.h"

#include <QStandardPaths>

#include <algorithm>

void ApplicationDefaults::registerForDefaultDevices(ZEPUserDefaults &defaults)
{
    const ZEPAudioDeviceRef output = ZEPAudioDevice::defaultOutputDevice();
    const ZEPAudioDeviceRef input = ZEPAudioDevice::defaultInputDevice();
    defaults.registerDefaults(
        registrationDefaults(input ? input->UID() : QString(), output ? qint64(output->deviceID()) : -1,
                             output ? output->UID() : QString(), output ? output->numberOfOutputChannels() : 0));
    defaults.declareKinds(declaredKinds());
}

// The network source's settings tell their own (NetworkSourceSettings),
// and the per-device routers and per-kind meter settings are read as
// dictionaries by their owners.
QVariantMap ApplicationDefaults::declaredKinds()
{
    return {{DefaultsKey::inputDeviceUID, QString()},       {DefaultsKey::outputDeviceUID, QString()},
            {DefaultsKey::meters, QVariantList()},          {DefaultsKey::ballistics, QVariantList()},
            {DefaultsKey::gradients, QVariantList()},       {DefaultsKey::legacyBallistics, QVariantList()},
            {DefaultsKey::legacyGradients, QVariantList()}, {DefaultsKey::lastSetFolder, QString()}};
}

QVariantMap ApplicationDefaults::defaultRouterProperties(qint64 outputChannels)
{
    // A failed count is ZEPAudioDeviceNotFound, never a size.
    const qint64 ties =
        outputChannels == ZEPAudioDeviceNotFound ? 0 : std::clamp<qint64>(outputChannels, 0, maximumRouterTies);
    return Stream::identityRouterProperties(quint64(ties));
}

QVariantMap ApplicationDefaults::registrationDefaults(const QString &inputDeviceUID, qint64 outputDeviceID,
                                                      const QString &outputDeviceUID, qint64 outputChannels)
{
    QVariantMap defaults{
        {DefaultsKey::inputDeviceEnabled, true},
        {DefaultsKey::networkEnabled, false},
        {DefaultsKey::playerEnabled, true},
        {DefaultsKey::defaultInput, QStringLiteral("inputDevice")},
        {DefaultsKey::playerNumberOfChannels, qint64(2)},
        {DefaultsKey::networkNumberOfChannels, qint64(2)},
        {DefaultsKey::delayUnits, QStringLiteral("ms")},
        {DefaultsKey::gridBrightness, 0.21},
        {DefaultsKey::tipSize, QStringLiteral("medium")},
        {DefaultsKey::releaseChannel, QStringLiteral("stable")},
        {DefaultsKey::bundles, ApplicationLists::defaultBundles()},
        // No web site is run for the program: whoever runs one sets its address.
        {DefaultsKey::productWebSite, QString()},
        {DefaultsKey::supportWebSite, QString()},
        {DefaultsKey::whatsNewWebPage, QString()},
    };
    if (!inputDeviceUID.isEmpty())
        defaults.insert(DefaultsKey::inputDeviceUID, inputDeviceUID);
    // The router is stored under the device's UID (see Stream::outputRouterKey).
    if (outputDeviceID >= 0 && !outputDeviceUID.isEmpty()) {
        defaults.insert(DefaultsKey::outputDeviceUID, outputDeviceUID);
        defaults.insert(DefaultsKey::outputDeviceRouterPrefix + outputDeviceUID,
                        defaultRouterProperties(outputChannels));
    }
    return defaults;
}

QUrl ApplicationDefaults::musicFolder()
{
    const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    return music.isEmpty() ? QUrl() : QUrl::fromLocalFile(music + QStringLiteral("/Mirovan"));
}

void ApplicationDefaults::makeMusicFolder()
{
    const QUrl music = musicFolder();
    if (!music.isEmpty() && !ZEPURLExtension::existsAsDirectory(music))
        (void)ZEPURLExtension::createDirectory(music);
}
