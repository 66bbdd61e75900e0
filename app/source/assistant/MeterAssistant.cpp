#include "assistant/MeterAssistant.h"

#include "foundation/ZEPLocalizedString.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

namespace {

QPointer<QWidget> &assistantWindow()
{
    static QPointer<QWidget> window;
    return window;
}

void centre(QWidget &window)
{
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame = window.frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window.move(frame.topLeft());
    }
}

} // namespace

void MeterAssistant::open(const AnalyticsSender &sendEvent)
{
    QPointer<QWidget> &window = assistantWindow();
    if (!window) {
        // One window for the whole run.
        window = new QWidget;
        window->setAttribute(Qt::WA_QuitOnClose, false);
        window->setWindowTitle(ZEPLocalizedString(QStringLiteral("MeterAssistant_title")));
        window->resize(560, 400);
    }
    centre(*window);
    window->show();
    window->raise();
    window->activateWindow();
    if (sendEvent)
        sendEvent(QStringLiteral("Opened Meter Assistant"), {});
}

QWidget *MeterAssistant::window()
{
    return assistantWindow().data();
}
