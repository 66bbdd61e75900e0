/*
 * Carries the network source's configuration between the source and the user defaults. Restoring
 * offers the stored dictionary to the source one setting at a time and gathers a reason for each
 * refusal; if there are any, the configuration the source then holds is written back and the
 * reasons are joined into one error. Following installs a listener on the source that writes its
 * whole configuration whenever it fires.
 */
#include "stream/NetworkSourceSettings.h"

#include "meters/settings/DefaultsKey.h"
#include "stream/NetworkAudioGenerator.h"
#include "stream/Stream.h"

#include "foundation/archives/ZEPPropertyList.h"
#include "foundation/observation/ZEPUserDefaults.h"
#include "foundation/text/ZEPFormat.h"
#include "foundation/text/ZEPLocalizedString.h"

#include <QStringList>

namespace {

const QString networkSourceConfigurationKey = QStringLiteral("configuration");

// The settings in the order they are given back: the address before the
// source, which is only taken for a group.
const QStringList &networkSettingKeys()
{
    static const QStringList keys{QStringLiteral("address"),          QStringLiteral("source"),
                                  QStringLiteral("interface"),        QStringLiteral("port"),
                                  QStringLiteral("numberOfChannels"), QStringLiteral("encoding"),
                                  QStringLiteral("jitterDepth")};
    return keys;
}

QString networkSettingsText(const QString &key)
{
    return ZEPLocalizedString(QStringLiteral("NetworkSourceSettings_") + key);
}

} // namespace

NetworkSourceSettings::NetworkSourceSettings(ZEPUserDefaults &defaults, NetworkAudioGenerator &source)
    : defaults_(defaults), source_(source)
{
}

NetworkSourceSettings::~NetworkSourceSettings()
{
    // The listener captures this keeper, so it has to go before the keeper does.
    source_.setConfigurationListener({});
}

QVariantMap NetworkSourceSettings::sourceConfiguration() const
{
    return source_.settings().value(networkSourceConfigurationKey).toMap();
}

void NetworkSourceSettings::store()
{
    // A configuration the unit took is a property list of texts and numbers.
    (void)defaults_.setObject(sourceConfiguration(), DefaultsKey::networkConfiguration);
}

QStringList NetworkSourceSettings::restoreInto(NetworkAudioGenerator &source, const QVariant &stored)
{
    // Nothing stored is no failure and gives no reasons, while a stored value that is not a
    // dictionary gives one reason and leaves the source untouched.
    if (!stored.isValid())
        return {};
    if (!ZEPPlist::isDictionary(stored))
        return {networkSettingsText(QStringLiteral("failureReason_notADictionary"))};
    QStringList refused;
    const QVariantMap values = stored.toMap();
    // Read before the loop sets anything, so a refusal reports the value the source held
    // beforehand.
    const QVariantMap defaults = source.settings().value(networkSourceConfigurationKey).toMap();
    for (const QString &name : networkSettingKeys()) {
        if (!values.contains(name))
            continue;
        // Each setting goes in a dictionary of its own, so one refusal cannot reject the rest:
        // with a good address and a refused port, only the port yields a reason.
        const QVariantMap one{{name, values.value(name)}};
        if (source.setSettings({{networkSourceConfigurationKey, one}}))
            continue;
        // A setting with no text in use is passed on as an invalid QVariant, not as an empty
        // string.
        const QString used = defaults.value(name).toString();
        refused.append(ZEPUserDefaults::replacedValueReason(networkSettingsText(QStringLiteral("key_") + name),
                                                            values.value(name),
                                                            used.isEmpty() ? QVariant() : QVariant(used)));
    }
    return refused;
}

ZEPErrorRef NetworkSourceSettings::restore()
{
    const QStringList refused = restoreInto(source_, defaults_.objectForKey(DefaultsKey::networkConfiguration));
    if (refused.isEmpty())
        return nullptr;
    // Stream restores before it follows, so no listener has stored the result yet.
    store();
    return ZEPError::errorWithReason<StreamError>(StreamError::NetworkSettingsRefused,
                                                  networkSettingsText(QStringLiteral("action_restoring")),
                                                  refused.join(QStringLiteral("; ")));
}

void NetworkSourceSettings::follow(std::function<void()> changed)
{
    // Storing comes first, so `changed` runs after the defaults were given the new configuration;
    // an empty `changed` is allowed.
    source_.setConfigurationListener([this, changed = std::move(changed)] {
        store();
        if (changed)
            changed();
    });
}
