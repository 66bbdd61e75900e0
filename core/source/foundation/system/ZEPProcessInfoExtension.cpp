/*
 * Answers both version numbers from one parse of the os-release text, made on the first request
 * and kept in a function-local static. The text goes through a VERSION_ID lookup, a split at the
 * dots and a number conversion, and a failure at any of these steps ends as NSNotFound.
 */
#include "foundation/system/ZEPProcessInfoExtension.h"

#include <QFile>
#include <QList>
#include <QString>

namespace {

QByteArray osReleaseContents()
{
    for (const char *path : {"/etc/os-release", "/usr/lib/os-release"}) {
        QFile file(QString::fromLatin1(path));
        if (file.open(QIODevice::ReadOnly))
            return file.readAll();
    }
    return QByteArray();
}

// The value of VERSION_ID, without the quotes the file may put around it.
QByteArray versionID(const QByteArray &osRelease)
{
    static const QByteArray key = QByteArrayLiteral("VERSION_ID=");
    for (const QByteArray &line : osRelease.split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (!trimmed.startsWith(key))
            continue;
        QByteArray value = trimmed.mid(key.size());
        // Only a matching pair of quotes is taken off. The size check keeps a value that is a
        // single quote from passing as its own closing quote.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.mid(1, value.size() - 2);
        return value;
    }
    return QByteArray();
}

struct OperatingSystemVersion
{
    quint64 major;
    quint64 minor;
};

const OperatingSystemVersion &operatingSystemVersion()
{
    static const OperatingSystemVersion version = [] {
        const QByteArray contents = osReleaseContents();
        return OperatingSystemVersion{ZEPProcessInfoExtension::versionNumberFromOSRelease(contents, 0),
                                      ZEPProcessInfoExtension::versionNumberFromOSRelease(contents, 1)};
    }();
    return version;
}

} // namespace

namespace ZEPProcessInfoExtension {

quint64 versionNumberFromOSRelease(const QByteArray &osRelease, int index)
{
    const QList<QByteArray> numbers = versionID(osRelease).split('.');
    // Splitting an empty value still gives one empty piece, hence the emptiness test.
    // VERSION_ID="22.04" gives 22 at index 0 and 4 at index 1.
    if (index < 0 || index >= numbers.size() || numbers.at(index).isEmpty())
        return NSNotFound;
    bool ok = false;
    const quint64 number = numbers.at(index).toULongLong(&ok);
    // A number as large as the marker counts as missing, so NSNotFound has one meaning.
    return ok && number < NSNotFound ? number : NSNotFound;
}

quint64 operatingSystemMajorVersion()
{
    return operatingSystemVersion().major;
}

quint64 operatingSystemMinorVersion()
{
    return operatingSystemVersion().minor;
}

} // namespace ZEPProcessInfoExtension
