#pragma once

#include "foundation/system/ZEPError.h"

#include <memory>

class QMessageBox;
class QWidget;

/*
    Alerts. Main thread only.
*/
namespace ZEPAlertExtension {

// A new alert with no text and no buttons, for the caller to fill.
std::unique_ptr<QMessageBox> alert(QWidget *parent = nullptr);

// Shows the error in a modal alert (with the warning icon, a notice with
// the information icon) with a button for each of its recovery options and
// lets the error recover by the chosen one: the presenter the application
// installs for `ZEPError::alert`. A withdrawn error is not shown, and its
// alert closes when it is withdrawn (ZEPError::withdraw).
void presentError(const ZEPErrorRef &error);

} // namespace ZEPAlertExtension
