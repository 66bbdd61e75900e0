/*
 * Picks a panel's starting folder by trying the candidates in order and taking the first that
 * exists, with the music folder as the unchecked last resort. remember() stores the default that
 * folder() reads back.
 */
#include "application/SetDialogFolder.h"

#include "application/ApplicationDefaults.h"
#include "foundation/observation/ZEPUserDefaults.h"
#include "meters/settings/DefaultsKey.h"

#include <QFileInfo>

namespace {

bool setDialogFolderExists(const QString &folder)
{
    const QFileInfo info(folder);
    // A relative path is refused, since it would depend on the working directory.
    return !folder.isEmpty() && info.isAbsolute() && info.isDir();
}

} // namespace

QString SetDialogFolder::folder(const QUrl &openDocument) const
{
    if (openDocument.isLocalFile()) {
        QString documentFolder = QFileInfo(openDocument.toLocalFile()).absolutePath();
        if (setDialogFolderExists(documentFolder))
            return documentFolder;
    }
    QString last = defaults_.stringForKey(DefaultsKey::lastSetFolder).value_or(QString());
    if (setDialogFolderExists(last))
        return last;
    return ApplicationDefaults::musicFolder().toLocalFile();
}

void SetDialogFolder::remember(const QUrl &document)
{
    // A document that is not a local file leaves the folder remembered before in place.
    if (!document.isLocalFile())
        return;
    // Where the next panel starts is no reason to tell the user anything.
    (void)defaults_.setObject(QFileInfo(document.toLocalFile()).absolutePath(), DefaultsKey::lastSetFolder);
}
