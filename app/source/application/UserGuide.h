#pragma once

#include "foundation/system/ZEPError.h"

#include <QString>
#include <QUrl>

// Why the user guide could not be shown; the strings tables key the
// reasons by number.
ZEP_DECLARE_ERROR_WITH_CODES(UserGuideError, NotWritten = 1, NoViewer = 2, NoElectronicBook = 3)

/*
    The user guide that comes with the program: the project's README
    (compiled in as ":/app/README.md"), written out as a web page to the
    user's cache folder and shown there by the desktop's viewer for web
    pages, so it always describes the program that shows it. There is no
    electronic-book form of it: asking for one tells the user so and where
    the guide is. Main thread.
*/
class UserGuide
{
public:
    // The compiled-in guide, as Markdown.
    static inline const QString sourcePath = QStringLiteral(":/app/README.md");

    // Where the web page goes: "<the user's cache folder>/Mirovan User Guide.html".
    static QString pagePath();
    // Writes the web page (atomically; an older one is replaced) and
    // returns its file URL; empty with the error.
    static QUrl writePage(ZEPErrorRef *error = nullptr);
    // Shows the guide, or alerts why it cannot (with the page's path when
    // no viewer could be started).
    static void open();
    // Alerts that the guide is not available as an electronic book, and
    // which item shows it.
    static void tellNoElectronicBook();
};
