#pragma once

#include "meters/window/SettingRow.h"

/*
    The rows of the settings every loudness trace has, alike in the
    family's popovers: the bundle ("traceBundlePopup", stereo and surround
    bundles only: two or six channels; noted as the source the meter
    measures, since the popovers edit the meter's one trace), the measurement
    ("traceMeasurementPopup") and the gradient ("traceGradientPopup"),
    bound over the current trace. Main thread only.
*/
namespace LoudnessTraceControls {

SettingRow bundleRow();
SettingRow measurementRow();
SettingRow gradientRow();

} // namespace LoudnessTraceControls
