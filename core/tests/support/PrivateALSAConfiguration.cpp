/*
 * Writes a configuration file into a temporary folder and swaps the environment variable that
 * names it, for the object's lifetime.
 */
#include "support/PrivateALSAConfiguration.h"

#include <QFile>
#include <QtGlobal>

PrivateALSAConfiguration::PrivateALSAConfiguration(
    const std::function<QByteArray(const PrivateALSAConfiguration &)> &text)
    : previous_(qgetenv("ALSA_CONFIG_PATH"))
{
    const QString config = path("asound.conf");
    QFile file(config);
    if (file.open(QIODevice::WriteOnly))
        file.write("pcm.null { type null }\n" + text(*this));
    qputenv("ALSA_CONFIG_PATH", config.toUtf8());
}

PrivateALSAConfiguration::~PrivateALSAConfiguration()
{
    // qgetenv gives an empty array for an unset variable too, so a variable that was set but empty
    // ends up unset.
    if (previous_.isEmpty())
        qunsetenv("ALSA_CONFIG_PATH");
    else
        qputenv("ALSA_CONFIG_PATH", previous_);
}

QString PrivateALSAConfiguration::path(const char *name) const
{
    return folder_.filePath(QString::fromLatin1(name));
}
