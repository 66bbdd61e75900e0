/*
 * Launches the application delegate for each test and takes it down again, so that a test can
 * trigger a menu item and look at the meter window it opens.
 */
#pragma once

#include "application/ApplicationDelegate.h"
#include "foundation/observation/ZEPUserDefaults.h"
#include "meters/window/MeterWindowCompanions.h"
#include "ui/application/ZEPApplication.h"
#include "ui/commands/ZEPCommand.h"

#include <QAction>
#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// A launch with meter windows and no stored meters, over private defaults.
class NewMeterWindowFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Both this and the empty meter list must be in place before the launch below.
        MeterWindowCompanions::install();
        EXPECT_TRUE(defaults.setObject(QVariantList(), QStringLiteral("meters")));
        delegate = ApplicationDelegate::launch(*ZEPApplication::sharedApplication(), {}, defaults);
    }
    void TearDown() override
    {
        delegate.reset();
        MeterCompanions::setFactory(nullptr);
        // Deletes objects still waiting on deleteLater, then drops calls queued to the application
        // object so that none runs in a later test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::removePostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
    }

    // The main menu's item whose action and class are those given.
    static QAction *menuItem(const QString &action, const QString &meterClass)
    {
        // The first match wins; null when no command has both.
        for (ZEPCommand *command : ZEPApplication::sharedApplication()->commands())
            if (command->action() == action && command->representedObject().toString() == meterClass)
                return command->menuItem();
        return nullptr;
    }

    // Declaration order matters: defaults takes its path from folder, and is destroyed before it.
    QTemporaryDir folder;
    ZEPUserDefaults defaults{folder.filePath(QStringLiteral("defaults.plist"))};
    std::unique_ptr<ApplicationDelegate> delegate;
};
