#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

class QFileDialog;
class QWidget;

/*
    The player's "Add…" panel: an open panel for several files, modal to
    the player window. Its filter lists every extension of the files the
    formats read (ZEPAudioFileContent::readExtensions), each in lower and
    in upper case, as files from other systems often come.

    The files chosen are every name typed into the panel's file name field,
    in the order typed, then any other file selected in its list. The panel
    alone would keep only the typed names its list shows and drop the
    others without a word; here each goes to the player, which reads it and
    tells, in one alert, the files it cannot read and why. A panel of the
    platform's own (without that field) gives the files it returns.
*/
namespace PlayerAddPanel {

using Chosen = std::function<void(const QList<QUrl> &)>;

// Opens the panel over `parent`; once the user confirms, `chosen` gets the
// files, while `context` lives.
void open(QWidget *parent, QObject *context, Chosen chosen);
// The panel's name filter: "Audio files (*.aif *.AIF *.aiff ...)".
QString audioFileFilter();
// The files the user chose in a confirmed panel, as above.
QList<QUrl> chosenURLs(const QFileDialog &panel);
// The names in a file name field: each name in double quotes, or the
// whole text when it holds no quote.
QStringList typedNames(const QString &text);

} // namespace PlayerAddPanel
