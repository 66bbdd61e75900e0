#pragma once

#include <QString>

#include <functional>

class ApplicationLists;
class Stream;
class ZEPObservableUserDefaults;

/*
    What the application's preference panes edit, handed to each pane by
    the preferences panel: the one observable adapter of the user
    defaults every pane binds through, the shared lists (ballistics,
    gradients, bundles), the stream (for the network source's settings;
    null without one) and the launcher of a device's configuration
    program.
*/
struct PreferencesContext
{
    ZEPObservableUserDefaults &defaults;
    ApplicationLists *lists = nullptr;
    Stream *stream = nullptr;
    // Starts the program a device names for its configuration.
    std::function<void(const QString &applicationIdentifier)> launchApplication;
};
