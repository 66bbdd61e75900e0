#pragma once

#include <QList>

class FullScreenBackground;
class Meter;
class MeterSet;
class MeterWindow;
class QWidget;

/*
    The windows of the set's meters: showing them (a new window where it
    covers the least of the others, one shown in full screen joining it),
    finding those on screen, and their title bars all at once. A meter
    without a window (no window companions installed) is passed over. Main
    thread.
*/
class MeterWindows
{
public:
    // Both must outlive the windows' keeper.
    MeterWindows(const MeterSet &set, const FullScreenBackground &fullScreen);

    // The meter's window; null when it has none.
    static MeterWindow *window(const Meter &meter);
    // Shows the meter's window, where it covers the least of the others
    // when `placeNew`.
    void show(Meter &meter, bool placeNew = false) const;
    // Shows every meter's window: those with a stored frame first, then the
    // others, each where it covers the least of those already shown.
    void showAll() const;
    // The meter windows on screen, in list order.
    QList<QWidget *> shown() const;

    bool anyTitleBarShown() const;
    // Hides every meter window's title bar when one shows it, else shows
    // them all.
    void toggleAllTitleBars() const;

private:
    const MeterSet &set_;
    const FullScreenBackground &fullScreen_;
};
