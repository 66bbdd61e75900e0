#include "ui/ZEPAlertExtension.h"

#include <QMessageBox>

namespace ZEPAlertExtension {

std::unique_ptr<QMessageBox> alert(QWidget *parent)
{
    return std::make_unique<QMessageBox>(parent);
}

} // namespace ZEPAlertExtension
