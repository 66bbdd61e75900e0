#pragma once

#include "meters/window/SettingRow.h"

/*
    The rows of the settings every loudness trace has, alike in the
    family's popovers: the bundle ("traceBundlePopup", stereo and surround
    bundles only: two or six channels), the measurement
    ("traceMeasurementPopup") and the gradient ("traceGradientPopup"),
    bound over the current trace. Main thread only.
*/
namespace LoudnessTraceControls {

SettingRow bundleRow();
SettingRow measurementRow();
SettingRow gradientRow();

} // namespace LoudnessTraceControls
