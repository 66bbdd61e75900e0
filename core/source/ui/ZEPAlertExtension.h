#pragma once

#include <memory>

class QMessageBox;
class QWidget;

/*
    Alerts. Main thread only.
*/
namespace ZEPAlertExtension {

// A new alert with no text and no buttons, for the caller to fill.
std::unique_ptr<QMessageBox> alert(QWidget *parent = nullptr);

} // namespace ZEPAlertExtension
