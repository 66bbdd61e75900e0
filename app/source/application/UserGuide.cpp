/*
 * Turns the Markdown guide compiled into the program into an HTML page and has the desktop open
 * it. open() first calls writePage, which converts and stores the page anew on each call, and then
 * passes the resulting file URL to the desktop. A failure at either step becomes a UserGuideError,
 * which is shown as an alert.
 */
#include "application/UserGuide.h"

#include "foundation/system/ZEPOwnFile.h"
#include "foundation/text/ZEPFormat.h"
#include "foundation/text/ZEPLocalizedString.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTextDocument>

namespace {

// The reason found for the code serves as a format string that takes `particulars`: a file path or
// the name of a menu item.
ZEPErrorRef userGuideError(qint64 code, const QString &particulars = QString())
{
    const QString action = ZEPLocalizedString(QStringLiteral("UserGuide_action_showing"));
    const QString reason = ZEPError::failureReasonForError(UserGuideError::staticClassName(), code);
    return ZEPError::errorWithReason<UserGuideError>(code, action, ZEPStringWithFormat(reason, particulars));
}

// The guide's Markdown as a web page titled after it.
QByteArray guidePage(const QByteArray &markdown)
{
    QTextDocument document;
    document.setMarkdown(QString::fromUtf8(markdown));
    document.setMetaInformation(QTextDocument::DocumentTitle,
                                ZEPLocalizedString(QStringLiteral("Commands_helpMenu_userGuidePDF")));
    return document.toHtml().toUtf8();
}

} // namespace

QString UserGuide::pagePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/Mirovan User Guide.html");
}

QUrl UserGuide::writePage(ZEPErrorRef *error)
{
    const QString path = pagePath();
    QFile source(sourcePath);
    // The page is the program's own file: a link planted at its path is
    // replaced, never written through.
    const bool written = source.open(QIODevice::ReadOnly) && QDir().mkpath(QFileInfo(path).absolutePath())
                         && ZEPOwnFile::write(path, guidePage(source.readAll()));
    // The conditions run in order and stop at the first failure, so the folder exists before the
    // page is written. Whichever one fails, the error names the page's path.
    if (!written) {
        if (error)
            *error = userGuideError(UserGuideError::NotWritten, path);
        return {};
    }
    return QUrl::fromLocalFile(path);
}

void UserGuide::open()
{
    ZEPErrorRef error;
    // An empty URL comes back only together with a set error, so the branch below can use the
    // error without checking it.
    const QUrl page = writePage(&error);
    if (page.isEmpty())
        error->alert();
    // The desktop tells only the error output when nothing can show it.
    else if (!QDesktopServices::openUrl(page))
        userGuideError(UserGuideError::NoViewer, page.toLocalFile())->alert();
}

void UserGuide::tellNoElectronicBook()
{
    userGuideError(UserGuideError::NoElectronicBook,
                   ZEPLocalizedString(QStringLiteral("Commands_helpMenu_userGuidePDF")))
        ->alert();
}
