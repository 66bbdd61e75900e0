#include "application/ApplicationDelegate.h"
#include "application/QuitSignals.h"
#include "application/SingleInstance.h"
#include "application/WindowSystemChoice.h"
#include "audio/ZEPFFTWisdom.h"
#include "devices/ZEPAudioHardware.h"
#include "foundation/observation/ZEPUserDefaults.h"
#include "meters/window/MeterWindow.h"
#include "meters/window/MeterWindowCompanions.h"
#include "ui/application/ZEPApplication.h"

#include <QStandardPaths>

// Mirovan's entry: the window system chosen, the framework's application,
// the meters with their windows, and the delegate's start-up; file
// arguments (the desktop's "%F") are opened as set documents, by the copy
// that already runs when there is one.
int main(int argc, char *argv[])
{
    ZEPApplication::useMenuBarsInTheirWindows();
    WindowSystemChoice windowSystem(argc, argv);
    ZEPApplication application(windowSystem.argc(), windowSystem.argv());
    windowSystem.applicationMade();
    ZEPApplication::setApplicationName(QStringLiteral("Mirovan"));
    ZEPApplication::setDesktopFileName(QStringLiteral("mirovan"));
    ZEPApplication::setApplicationVersion(QStringLiteral(MIROVAN_VERSION));
    application.setLicense(QStringLiteral("GPL-3.0-or-later"));
    application.useDarkAppearance();
    const QStringList documents = ApplicationDelegate::fileArguments(ZEPApplication::arguments());
    SingleInstance instance;
    if (instance.handOverOrListen(documents))
        return 0;
    // The spectra's transforms run measured plans, kept in the user's cache.
    ZEPFFTWisdom wisdom(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)
                        + QStringLiteral("/fftw-wisdom"));
    MeterWindowCompanions::install();
    QuitSignals::install();
    auto delegate = ApplicationDelegate::launch(application, documents, ZEPUserDefaults::standardUserDefaults());
    delegate->takeHandOversFrom(instance);
    const int result = ZEPApplication::exec();
    // The graph stops with the delegate, then the devices, before the
    // program's static objects go: no exit handler waits on a device
    // thread, and one that a server's library holds is left behind.
    delegate.reset();
    ZEPAudioHardware::shutdown();
    return result;
}
