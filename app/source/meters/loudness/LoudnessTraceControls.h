#pragma once

#include <QString>

class BundlesPopUpButton;
class GradientsPopUpButton;
class QComboBox;
class ZEPSettingBindings;

/*
    The settings every loudness trace has, bound alike in the family's
    popovers: the bundle (stereo and surround bundles only: two or six
    channels), the measurement and the gradient. A popover lists its
    controls (null for one it lacks) and binds its own beside them. Main
    thread only.
*/
struct LoudnessTraceControls
{
    BundlesPopUpButton *bundle = nullptr;
    QComboBox *measurement = nullptr;
    GradientsPopUpButton *gradient = nullptr;

    // Adds a binding for every control present, names each after its role
    // ("traceBundlePopup") and limits the bundles to two or six channels.
    void bind(ZEPSettingBindings &bindings) const;
};
