#pragma once

#include <QWidget>

class QAction;
class QMenu;
class QMenuBar;
class QPushButton;

/*
    The small window shown while no meter window is: it carries the main
    menu as its menu bar and offers "New Meter" (a menu of the main menu's
    new-meter items) and "Open Set" (the main menu's Open Set item), so the
    user can always reach the program. The buttons use the main menu's own
    items, so they take the commands' usual path. Closing it quits the
    program: nothing else is on screen. It opens in the middle of the
    primary screen, wide enough for every menu of its menu bar and high
    enough for its buttons. Main thread.
*/
class EmptyStateWindow : public QWidget
{
    Q_OBJECT

public:
    explicit EmptyStateWindow(QWidget *parent = nullptr);

    QPushButton *newMeterButton() const noexcept { return newMeterButton_; }
    QPushButton *openSetButton() const noexcept { return openSetButton_; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // Wide enough for every menu of `menuBar`, high enough for the layout.
    QSize sizeForMenuBar(const QMenuBar &menuBar) const;
    void centreOnScreen();
    // The main menu's items (submenus searched too) that send `action`.
    static QList<QAction *> mainMenuItems(const QString &action);

    QMenu *newMeterMenu_ = nullptr;
    QPushButton *newMeterButton_ = nullptr;
    QPushButton *openSetButton_ = nullptr;
};
