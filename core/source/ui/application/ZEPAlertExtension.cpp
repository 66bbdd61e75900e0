#include "ui/application/ZEPAlertExtension.h"

#include <QMessageBox>
#include <QPushButton>

namespace ZEPAlertExtension {

std::unique_ptr<QMessageBox> alert(QWidget *parent)
{
    return std::make_unique<QMessageBox>(parent);
}

void presentError(const ZEPErrorRef &error)
{
    if (error->isWithdrawn())
        return;
    QMessageBox box(error->isNotice() ? QMessageBox::Information : QMessageBox::Warning, QString(),
                    error->localizedDescription());
    const QStringList options = error->localizedRecoveryOptions();
    QList<QAbstractButton *> buttons;
    for (qsizetype i = 0; i < options.size(); ++i)
        buttons.append(box.addButton(options.at(i), i == 0 ? QMessageBox::AcceptRole : QMessageBox::ActionRole));
    if (buttons.isEmpty())
        buttons.append(box.addButton(QMessageBox::Ok));
    // Hiding ends the box's modal loop; a close would be refused by a box
    // without an escape button.
    error->setCloser([&box] { box.hide(); });
    box.exec();
    error->setCloser(nullptr);
    if (error->isWithdrawn())
        return; // taken back: no button was chosen
    const auto chosen = buttons.indexOf(box.clickedButton());
    // The default options recover nothing; the box has shown the error.
    if (chosen >= 0)
        (void)error->attemptRecovery(static_cast<int>(chosen));
}

} // namespace ZEPAlertExtension
