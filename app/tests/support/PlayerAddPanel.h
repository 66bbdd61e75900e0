#pragma once

#include "player/PlayerWindow.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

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
