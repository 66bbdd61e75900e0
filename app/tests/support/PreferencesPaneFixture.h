#pragma once

#include "foundation/observation/ZEPUserDefaults.h"
#include "meters/settings/ApplicationLists.h"
#include "preferences/PreferencesPanel.h"

#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

/*
    A preferences panel over private defaults and the shared lists (the
    factory entries and the present devices' bundles), opened at one pane.
*/
template <class Pane>
class PreferencesPaneFixture : public ::testing::Test
{
protected:
    QTemporaryDir folder;
    ZEPUserDefaults defaults{folder.filePath(QStringLiteral("Test.plist"))};
    ApplicationLists lists{defaults};
    std::unique_ptr<PreferencesPanel> panel;
    Pane *pane = nullptr;

    // Loads the lists and shows the pane of that class name.
    void open(const QString &paneClassName)
    {
        lists.load();
        panel = std::make_unique<PreferencesPanel>(defaults, &lists, nullptr);
        panel->openPane(paneClassName);
        pane = dynamic_cast<Pane *>(panel->paneNamed(paneClassName));
        ASSERT_TRUE(pane);
    }
    void TearDown() override
    {
        if (panel)
            panel->window()->close();
    }
};
