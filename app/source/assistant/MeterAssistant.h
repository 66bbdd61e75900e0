#pragma once

#include <QWidget>

/*
    The meter assistant's window, as far as the application needs it yet:
    one window, made on first use, opened centred in front. The pages that
    create meters come later. Main thread.
*/
class MeterAssistant
{
public:
    MeterAssistant() = delete;

    // Opens the assistant (making its window on first use) and sends the
    // analytics event "Opened Meter Assistant".
    static void open();
    // The window; null before the first `open`.
    static QWidget *window();
};
