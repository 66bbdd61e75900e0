#include "preferences/PreferencesPanel.h"

#include "foundation/ZEPLocalizedString.h"
#include "ui/ZEPApplication.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

PreferencesPanel::PreferencesPanel(QObject *parent) : QObject(parent), window_(std::make_unique<QWidget>())
{
    window_->setWindowTitle(ZEPLocalizedString(QStringLiteral("PreferencesPane_title")));
    ZEPApplication::setExcludedFromWindowsMenu(*window_, true);
    auto *layout = new QVBoxLayout(window_.get());
    paneLabel_ = new QLabel(window_.get());
    paneLabel_->setAlignment(Qt::AlignCenter);
    layout->addWidget(paneLabel_);
    window_->resize(480, 320);
}

PreferencesPanel::~PreferencesPanel() = default;

void PreferencesPanel::openPane(const QString &paneClassName)
{
    if (!paneClassName.isEmpty()) {
        currentPane_ = paneClassName;
        paneLabel_->setText(paneClassName);
    }
    window_->show();
    window_->raise();
    window_->activateWindow();
}
