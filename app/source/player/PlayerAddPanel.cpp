/*
 * Shows a file dialog without blocking and turns the confirmed choice into a list of URLs without
 * duplicates. `open` returns at once; when the dialog is accepted, `chosenURLs` splits the name
 * field with `typedNames`, resolves each name with `typedFile`, adds the dialog's own selection,
 * and the callback gets the result.
 */
#include "player/PlayerAddPanel.h"

#include "files/formats/ZEPAudioFileContent.h"
#include "foundation/text/ZEPLocalizedString.h"

#include <QDir>
#include <QFileDialog>
#include <QLineEdit>

namespace {

// The object name Qt's own panel gives its file name field.
const QString fileNameFieldName = QStringLiteral("fileNameEdit");

// A typed name as a file: "~" stands for the home folder, a relative name
// for one in the panel's folder.
QUrl typedFile(const QDir &folder, const QString &name)
{
    // `mid(1)` drops only the tilde: "~/a.wav" becomes the home path plus "/a.wav". A name such as
    // "~a.wav" is taken as relative.
    if (name == QLatin1String("~") || name.startsWith(QLatin1String("~/")))
        return QUrl::fromLocalFile(QDir::homePath() + name.mid(1));
    // An absolute name passes through `absoluteFilePath` unchanged; cleaning folds "..", so equal
    // files compare equal in `chosenURLs`.
    return QUrl::fromLocalFile(QDir::cleanPath(folder.absoluteFilePath(name)));
}

} // namespace

namespace PlayerAddPanel {

void open(QWidget *parent, QObject *context, Chosen chosen)
{
    auto *panel = new QFileDialog(parent, ZEPLocalizedString(QStringLiteral("Player_addTitle")));
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setFileMode(QFileDialog::ExistingFiles);
    panel->setNameFilter(audioFileFilter());
    panel->setWindowModality(Qt::WindowModal);
    // With `context` as receiver, the connection goes when it is destroyed, so `chosen` is not
    // called after that.
    QObject::connect(panel, &QFileDialog::finished, context, [panel, chosen = std::move(chosen)](int result) {
        if (result == QDialog::Accepted)
            chosen(chosenURLs(*panel));
    });
    panel->open();
}

QString audioFileFilter()
{
    QStringList patterns;
    for (const QString &extension : ZEPAudioFileContent::readExtensions())
        patterns << QStringLiteral("*.") + extension << QStringLiteral("*.") + extension.toUpper();
    return ZEPLocalizedString(QStringLiteral("Player_audioFiles")) + QStringLiteral(" (")
           + patterns.join(QLatin1Char(' ')) + QStringLiteral(")");
}

QList<QUrl> chosenURLs(const QFileDialog &panel)
{
    QList<QUrl> chosen;
    if (const auto *field = panel.findChild<QLineEdit *>(fileNameFieldName)) {
        const QDir folder = panel.directory();
        for (const QString &name : typedNames(field->text()))
            if (const QUrl file = typedFile(folder, name); !chosen.contains(file))
                chosen.append(file);
    }
    // A typed name can also be selected here, hence the check before appending.
    for (const QUrl &selected : panel.selectedUrls())
        if (!chosen.contains(selected))
            chosen.append(selected);
    return chosen;
}

QStringList typedNames(const QString &text)
{
    if (!text.contains(QLatin1Char('"')))
        return text.isEmpty() ? QStringList() : QStringList{text};
    // Quoted names alternate with what stands between them.
    const QStringList pieces = text.split(QLatin1Char('"'));
    QStringList names;
    // Names sit at the odd indexes: `"a" "b"` splits into empty, a, space, b, empty. An unclosed
    // last quote still yields its name.
    for (qsizetype index = 1; index < pieces.size(); index += 2)
        if (!pieces[index].isEmpty())
            names.append(pieces[index]);
    return names;
}

} // namespace PlayerAddPanel
