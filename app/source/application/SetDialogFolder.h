#pragma once

#include <QString>
#include <QUrl>

class ZEPUserDefaults;

/*
    Where the panels that open and save set documents start: in the folder
    of the open set's document, else in the folder of the set last chosen
    in one of them (kept in the user defaults under "lastSetFolder", so it
    outlasts the session), else in the program's folder in the user's Music
    folder. A folder that is no longer there is passed over. Main thread.
*/
class SetDialogFolder
{
public:
    // `defaults` must outlive the folder.
    explicit SetDialogFolder(ZEPUserDefaults &defaults) : defaults_(defaults) {}

    // The folder to start in while `openDocument` (empty for none) is the
    // open set's document.
    QString folder(const QUrl &openDocument) const;
    // The user chose `document` in a panel: its folder is the last used.
    void remember(const QUrl &document);

private:
    ZEPUserDefaults &defaults_;
};
