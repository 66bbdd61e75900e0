#pragma once

#include "ui/settings/ZEPSettingPopUpControl.h"

#include <memory>

class BallisticsPopUpButton;
class BundlesPopUpButton;
class GradientsPopUpButton;

/*
    The settings-control kinds of the application's list pop-ups (bundles,
    ballistics, gradients). These keep their own selection rules (a bundle
    that is not listed shows as a placeholder), so their kinds go through
    the button's own value; the value is the list entry (a std::shared_ptr
    of it), and anything else (an averaging time of the ballistics pop-up,
    nothing selected) is none. Main thread only.
*/
namespace ListPopUpSettingControls {

std::unique_ptr<ZEPPopUpSettingControl> bundles(BundlesPopUpButton *popup);
std::unique_ptr<ZEPPopUpSettingControl> ballistics(BallisticsPopUpButton *popup);
std::unique_ptr<ZEPPopUpSettingControl> gradients(GradientsPopUpButton *popup);

} // namespace ListPopUpSettingControls
