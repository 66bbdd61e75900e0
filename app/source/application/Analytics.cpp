#include "application/Analytics.h"

#include "foundation/system/ZEPOwnFile.h"
#include "foundation/system/ZEPURLExtension.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <unistd.h>

void Analytics::send(const QString &event, const QVariantMap &attributes)
{
    const QString path = logPath();
    if (path.isEmpty())
        return;
    // Never appended through a link planted at the log's path.
    const int descriptor = ZEPOwnFile::openForAppending(QFile::encodeName(path).constData());
    if (descriptor < 0)
        return;
    QFile file;
    if (!file.open(descriptor, QIODevice::WriteOnly | QIODevice::Append, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        return;
    }
    const QJsonObject line{
        {QStringLiteral("time"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
        {QStringLiteral("event"), event},
        {QStringLiteral("attributes"), QJsonObject::fromVariantMap(attributes)},
    };
    file.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
}

QString Analytics::logPath()
{
    const QUrl folder = ZEPURLExtension::supportDirectory();
    return folder.isEmpty() ? QString() : folder.toLocalFile() + QStringLiteral("/analytics.log");
}
