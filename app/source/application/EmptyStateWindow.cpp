/*
 * Builds a window whose buttons act through the application's own main-menu actions. The
 * constructor looks these up once by action name, so the main menu must already be filled when the
 * window is made, or the buttons stay disabled. Size comes from the finished layout and menu bar,
 * position from that size, and an accepted close queues the quit.
 */
#include "application/EmptyStateWindow.h"

#include "foundation/text/ZEPLocalizedString.h"
#include "ui/application/ZEPApplication.h"
#include "ui/commands/ZEPCommand.h"

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

// Walks depth first, so matches come out in menu order. An item that opens a submenu is searched
// but is not itself matched.
void collectItems(const QMenu &menu, const QString &action, QList<QAction *> &items)
{
    for (QAction *item : menu.actions()) {
        if (item->menu())
            collectItems(*item->menu(), action, items);
        else if (ZEPCommand::actionOfMenuItem(*item) == action)
            items.append(item);
    }
}

} // namespace

EmptyStateWindow::EmptyStateWindow(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setWindowTitle(ZEPLocalizedString(QStringLiteral("Mirovan_name")));
    auto *layout = new QVBoxLayout(this);
    auto *menuBar = new QMenuBar(this);
    if (const ZEPApplication *application = ZEPApplication::sharedApplication())
        application->showMainMenuInMenuBar(*menuBar);
    layout->setMenuBar(menuBar);

    auto *message = new QLabel(ZEPLocalizedString(QStringLiteral("EmptyStateWindow_message")), this);
    message->setAlignment(Qt::AlignCenter);
    layout->addWidget(message);

    newMeterMenu_ = new QMenu(this);
    // The menu shares these actions without owning them, so a change of text or enabled state in
    // the main menu shows here too.
    newMeterMenu_->addActions(mainMenuItems(QStringLiteral("createMeter:")));
    newMeterButton_ = new QPushButton(ZEPLocalizedString(QStringLiteral("EmptyStateWindow_newMeter")), this);
    newMeterButton_->setMenu(newMeterMenu_);
    newMeterButton_->setEnabled(!newMeterMenu_->isEmpty());

    const QList<QAction *> openSetItems = mainMenuItems(QStringLiteral("openSet:"));
    openSetButton_ = new QPushButton(ZEPLocalizedString(QStringLiteral("EmptyStateWindow_openSet")), this);
    openSetButton_->setEnabled(!openSetItems.isEmpty());
    // Only the first match is wired, and the check keeps `constFirst` away from an empty list.
    if (!openSetItems.isEmpty())
        connect(openSetButton_, &QPushButton::clicked, openSetItems.constFirst(), &QAction::trigger);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(newMeterButton_);
    buttons->addWidget(openSetButton_);
    buttons->addStretch();
    layout->addLayout(buttons);

    // Left to itself it opens at its layout's size in a corner, where the
    // menus that do not fit fold behind "»": the layout does not count them.
    setMinimumSize(sizeForMenuBar(*menuBar));
    // The size must be set before centring, which reads it. A layout hint of 300 by 120 under a
    // menu bar 420 wide gives 420 by 120.
    resize(minimumSize());
    centreOnScreen();
}

QSize EmptyStateWindow::sizeForMenuBar(const QMenuBar &menuBar) const
{
    // The menu bar spans the whole window, over the layout's margins.
    return {std::max(sizeHint().width(), menuBar.sizeHint().width()), sizeHint().height()};
}

void EmptyStateWindow::centreOnScreen()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // Centres within the area left free by panels: a 400 by 200 window in a 1920 by 1040 area at
    // the origin goes to (760, 420).
    QRect frame(QPoint(), size());
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
}

QList<QAction *> EmptyStateWindow::mainMenuItems(const QString &action)
{
    QList<QAction *> items;
    const ZEPApplication *application = ZEPApplication::sharedApplication();
    if (const QMenu *mainMenu = application ? application->mainMenu() : nullptr)
        collectItems(*mainMenu, action, items);
    return items;
}

// Hiding the window with `setVisible(false)`, as happens when a meter window appears, sends no
// close event and so does not quit.
void EmptyStateWindow::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    // Once the event is over: a quit that is already running closes this
    // window too, and must not be entered again from inside.
    if (event->isAccepted())
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
}
