/*
 * Builds the preferences window and gives each ApplicationPreferencesPane passed to paneCreated
 * the same context: the observable defaults, the lists, the stream and a function that launches a
 * desktop program. The constructor makes the adapter before the context that refers to it, and the
 * destructor takes the panes down while both still exist.
 */
#include "preferences/PreferencesPanel.h"

#include "foundation/observation/ZEPObservableUserDefaults.h"
#include "foundation/text/ZEPLocalizedString.h"
#include "preferences/ApplicationPreferencesPane.h"
#include "ui/application/ZEPApplication.h"

#include <QProcess>
#include <QRegularExpression>

namespace {

// A device names its configuration program by a desktop entry's name;
// only such a name is handed on, as one argument, never to a shell.
void launchDesktopApplication(const QString &identifier)
{
    // The first character must be a letter or digit, so an identifier such as --help is refused
    // and cannot be read as an option.
    static const QRegularExpression desktopEntryName(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9._-]*$"));
    if (!desktopEntryName.match(identifier).hasMatch())
        return;
    QProcess::startDetached(QStringLiteral("gtk-launch"), {identifier});
}

} // namespace

PreferencesPanel::PreferencesPanel(ZEPUserDefaults &defaults, ApplicationLists *lists, Stream *stream, QObject *parent)
    : ZEPPreferencesPanel(parent),
      observableDefaults_(std::make_unique<ZEPObservableUserDefaults>(defaults, QStringList())),
      context_{*observableDefaults_, lists, stream, launchDesktopApplication}
{
    // Runs in the constructor's body, when context_ is filled and virtual calls already reach this
    // class's overrides.
    build(QStringLiteral(":/app/preferences"));
    window()->setWindowTitle(ZEPLocalizedString(QStringLiteral("PreferencesPane_title")));
    ZEPApplication::setExcludedFromWindowsMenu(*window(), true);
}

// Members are destroyed before the base class, so panes left to the base destructor would outlive
// the adapter.
PreferencesPanel::~PreferencesPanel()
{
    // The panes' bindings follow the adapter.
    destroyPanes();
}

QStringList PreferencesPanel::paneNames()
{
    return {QStringLiteral("GeneralPreferencesPane"),  QStringLiteral("ZEPCommandsPreferencesPane"),
            QStringLiteral("InputPreferencesPane"),    QStringLiteral("OutputPreferencesPane"),
            QStringLiteral("BundlesPreferencesPane"),  QStringLiteral("BallisticsPreferencesPane"),
            QStringLiteral("GradientsPreferencesPane")};
}

void PreferencesPanel::paneCreated(ZEPPreferencesPane &pane)
{
    if (auto *applicationPane = dynamic_cast<ApplicationPreferencesPane *>(&pane))
        applicationPane->setContext(context_);
}
