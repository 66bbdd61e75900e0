#pragma once

#include "preferences/PreferencesContext.h"
#include "ui/preferences/ZEPPreferencesPanel.h"

#include <memory>

class ApplicationLists;
class Stream;
class ZEPUserDefaults;

/*
    The application's preferences window, titled "Preferences" and kept
    out of the Windows menu: the general, commands, input, output,
    bundles, ballistics and gradients panes, in that order. The panel
    keeps the one observable adapter of the user defaults that its panes
    bind through. Main thread.
*/
class PreferencesPanel : public ZEPPreferencesPanel
{
    Q_OBJECT

public:
    // The lists and the stream may be null (their panes then edit nothing).
    PreferencesPanel(ZEPUserDefaults &defaults, ApplicationLists *lists, Stream *stream, QObject *parent = nullptr);
    ~PreferencesPanel() override;

    static QStringList paneNames();

protected:
    QStringList paneClassNames() const override { return paneNames(); }
    void paneCreated(ZEPPreferencesPane &pane) override;

private:
    std::unique_ptr<ZEPObservableUserDefaults> observableDefaults_;
    PreferencesContext context_;
};
