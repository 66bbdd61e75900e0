#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <functional>

/*
    Points alsa-lib at an asound.conf of the test's own, in a folder of its
    own, while it lives; then puts the previous ALSA_CONFIG_PATH back. The
    file stands alone (it defines "null" and the text given, nothing of the
    system's): the system's configuration would load the machine's own
    files after it, a sound server's "default" among them, over the test's
    PCMs. `text` is given the object, for paths in its folder:

        PrivateALSAConfiguration alsa([](const PrivateALSAConfiguration &folder) {
            return "pcm.tofile { type file; slave.pcm null; file \"" + folder.path("out.raw").toUtf8() + "\" }\n";
        });

    alsa-lib reads the file at its next look at its configuration (opening
    a PCM, listing the name hints); a backend that listed devices already
    lists them again when told to.
*/
class PrivateALSAConfiguration
{
public:
    explicit PrivateALSAConfiguration(const std::function<QByteArray(const PrivateALSAConfiguration &)> &text);
    ~PrivateALSAConfiguration();
    PrivateALSAConfiguration(const PrivateALSAConfiguration &) = delete;
    PrivateALSAConfiguration &operator=(const PrivateALSAConfiguration &) = delete;

    QString path(const char *name) const;

private:
    QTemporaryDir folder_;
    QByteArray previous_;
};
