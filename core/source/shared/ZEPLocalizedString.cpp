#include "ZEPLocalizedString.h"

#include "platform/ZEPPropertyList.h"

#include <QFile>
#include <QHash>
#include <QtDebug>

namespace {

using StringsTable = QHash<QString, QString>;

StringsTable loadTable(const QString &path)
{
    StringsTable table;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return table; // an application without its own table is allowed
    const QVariant root = ZEPPropertyList::read(file.readAll());
    if (root.typeId() != QMetaType::QVariantMap) {
        qWarning().noquote() << "strings table" << path << "is not a dictionary";
        return table;
    }
    const QVariantMap entries = root.toMap();
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        table.insert(it.key(), it.value().toString());
    return table;
}

const StringsTable &frameworkTable()
{
    static const StringsTable table = loadTable(ZEPFrameworkStringsTablePath());
    return table;
}

const StringsTable &applicationTable()
{
    static const StringsTable table = loadTable(ZEPApplicationStringsTablePath());
    return table;
}

} // namespace

QString ZEPFrameworkStringsTablePath()
{
    return QStringLiteral(":/core/zepcore.strings");
}

QString ZEPApplicationStringsTablePath()
{
    return QStringLiteral(":/app/Localizable.strings");
}

QString ZEPLocalizedString(const QString &key)
{
    if (key.isNull())
        return QString();
    if (key.isEmpty())
        return QStringLiteral("");
    auto found = frameworkTable().constFind(key);
    if (found != frameworkTable().cend())
        return found.value();
    found = applicationTable().constFind(key);
    if (found != applicationTable().cend())
        return found.value();
    return key;
}
