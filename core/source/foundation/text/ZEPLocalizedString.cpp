/*
 * Looks up texts in two tables, each loaded from a resource folder when first needed and unchanged
 * afterwards. ZEPLocalizedString() asks the framework's table and turns to the application's only
 * on a miss, so the second is not loaded until some key needs it.
 */
#include "foundation/text/ZEPLocalizedString.h"

#include "foundation/archives/ZEPPropertyList.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QtDebug>

namespace {

using StringsTable = QHash<QString, QString>;

void addFile(StringsTable &table, const QString &path)
{
    QFile file(path);
    // A file that cannot be opened adds nothing, and loading goes on with the next.
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QVariant root = ZEPPropertyList::read(file.readAll());
    if (root.typeId() != QMetaType::QVariantMap) {
        qWarning().noquote() << "strings file" << path << "is not a dictionary";
        return;
    }
    const QVariantMap entries = root.toMap();
    // insert() replaces an earlier text, so a key found in two files takes the one from the file
    // later in name order.
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        table.insert(it.key(), it.value().toString());
}

// A table is kept as one file per class family in its folder, so that each
// family adds its own texts; an absent folder is an empty table.
StringsTable loadTable(const QString &folder)
{
    StringsTable table;
    const QStringList files = QDir(folder).entryList({QStringLiteral("*.strings")}, QDir::Files, QDir::Name);
    for (const QString &name : files)
        addFile(table, folder + QLatin1Char('/') + name);
    return table;
}

const StringsTable &frameworkTable()
{
    // Initialization of a local static runs once even with several threads, and the const table is
    // then only read, so no lock is needed.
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
    return QStringLiteral(":/core/strings");
}

QString ZEPApplicationStringsTablePath()
{
    return QStringLiteral(":/app/strings");
}

QString ZEPLocalizedString(const QString &key)
{
    // Tested apart from the empty key because isEmpty() is true for a null string too.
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
