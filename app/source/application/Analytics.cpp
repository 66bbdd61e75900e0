#include "application/Analytics.h"

#include "foundation/system/ZEPURLExtension.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

void Analytics::send(const QString &event, const QVariantMap &attributes)
{
    const QString path = logPath();
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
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
