#pragma once

#include <QWidget>

class QAction;
class QMenu;
class QPushButton;

/*
    The small window shown while no meter window is: it carries the main
    menu as its menu bar and offers "New Meter" (a menu of the main menu's
    new-meter items) and "Open Set" (the main menu's Open Set item), so the
    user can always reach the program. The buttons use the main menu's own
    items, so they take the commands' usual path. Closing it quits the
    program: nothing else is on screen. Main thread.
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
    // The main menu's items (submenus searched too) that send `action`.
    static QList<QAction *> mainMenuItems(const QString &action);

    QMenu *newMeterMenu_ = nullptr;
    QPushButton *newMeterButton_ = nullptr;
    QPushButton *openSetButton_ = nullptr;
};
