#pragma once

#include "player/PlayerWindow.h"
#include "support/EventLoopWait.h"
#include "ui/application/ZEPAlertExtension.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

// Presses the player's "Add…" and chooses the files of `folder` by their
// names in the panel, as a user does; the panel closes.
inline void choosePlayerFilesInAddPanel(PlayerWindow &window, const QString &folder, const QStringList &names)
{
    QTest::mouseClick(window.addButton, Qt::LeftButton);
    auto *panel = window.findChild<QFileDialog *>();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->fileMode(), QFileDialog::ExistingFiles);
    EXPECT_TRUE(panel->nameFilters().join(QLatin1Char(' ')).contains(QStringLiteral("*.wav")));
    panel->setDirectory(folder);
    QStringList quoted;
    for (const QString &name : names)
        quoted.append(QLatin1Char('"') + name + QLatin1Char('"'));
    panel->selectFile(quoted.join(QLatin1Char(' ')));
    auto *box = panel->findChild<QDialogButtonBox *>();
    QPushButton *open = box ? box->button(QDialogButtonBox::Open) : nullptr;
    ASSERT_TRUE(open && open->isEnabled());
    open->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Presses the player's "Add…", shows `folder` in the panel and types
// `typed` into its file name field, where the keys go once the panel is
// up; the panel, or null when it did not come. (Keys sent before the panel
// has the focus are no user's: with the field unfocused, the panel
// rewrites it from the list's selection at the first whole name, and what
// follows lands after it.)
inline QFileDialog *typeInPlayerAddPanel(PlayerWindow &window, const QString &folder, const QString &typed)
{
    QTest::mouseClick(window.addButton, Qt::LeftButton);
    auto *panel = window.findChild<QFileDialog *>();
    if (!panel)
        return nullptr;
    panel->setDirectory(folder);
    const bool focused = spinMainLoopUntil([panel] {
        return QApplication::activeWindow() == panel && qobject_cast<QLineEdit *>(QApplication::focusWidget());
    });
    EXPECT_TRUE(focused) << "the file name field has the keys";
    if (!focused)
        return nullptr;
    auto *field = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    QTest::keyClicks(field, typed);
    EXPECT_EQ(field->text(), typed);
    return panel;
}

// The texts of the real alerts shown until `count` have been shown, each
// answered as the user answers it.
inline QStringList playerAlertsShown(const std::function<void()> &action, qsizetype count = 1)
{
    ZEPError::setPresenter(&ZEPAlertExtension::presentError);
    QStringList alerts;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&alerts] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            alerts.append(box->text());
            box->accept();
        }
    });
    watch.start(5);
    action();
    EXPECT_TRUE(spinMainLoopUntil([&alerts, count] { return alerts.size() >= count; }))
        << alerts.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(waitForPostedEvents());
    return alerts;
}
