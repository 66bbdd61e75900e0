#pragma once

#include "foundation/observation/ZEPObservation.h"
#include "preferences/PreferencesContext.h"
#include "ui/preferences/ZEPPreferencesPane.h"
#include "ui/settings/ZEPSettingBindings.h"

#include <QStringList>

#include <functional>
#include <optional>

/*
    The base of the application's preference panes: the panel hands it
    what the panes edit (`setContext`, before the view is made), and it
    keeps the table that binds the pane's controls to user defaults
    (`defaultsBindings`, over the context's observable defaults, which it
    follows for every key bound). Main thread only.
*/
class ApplicationPreferencesPane : public ZEPPreferencesPane
{
    Q_OBJECT

public:
    const PreferencesContext &context() const { return *context_; }
    void setContext(const PreferencesContext &context) { context_.emplace(context); }

protected:
    // Binds a control of the pane to a user default, like
    // `ZEPSettingBindings::bind`, and shows the default's value.
    template <class Kind, class Value, class Widget, class... Arguments>
    Widget *bindDefault(Widget *widget, const QString &key, Arguments &&...arguments)
    {
        context_->defaults.follow(key);
        bindings_.setModel(&context_->defaults);
        return bindings_.bind<Kind>(widget, key, ZEPSettingBinding::userDefault<Value>(key),
                                    std::forward<Arguments>(arguments)...);
    }
    ZEPSettingBindings &defaultsBindings() { return bindings_; }

    // Runs `refresh` on the main thread after the device list changed; a
    // burst of changes gives one refresh.
    void refreshOnDeviceChanges(const std::function<void()> &refresh);

private:
    std::optional<PreferencesContext> context_;
    ZEPSettingBindings bindings_;
    ZEPObservation devicesObservation_;
    bool refreshPending_ = false;
};
