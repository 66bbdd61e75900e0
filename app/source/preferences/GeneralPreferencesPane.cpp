/*
 * Puts three controls into a form and ties each to one user default through bindDefault, so the
 * pane needs no change handlers of its own. loadView creates a control, names it and binds it
 * before adding its row; paneWillBecomeFront then calls show() on the pane's bindings whenever the
 * pane is about to come up.
 */
#include "preferences/GeneralPreferencesPane.h"

#include "foundation/system/ZEPClassRegistry.h"
#include "foundation/text/ZEPLocalizedString.h"
#include "meters/layers/labels/CrosshairsPopoverViewController.h"
#include "meters/settings/DefaultsKey.h"
#include "ui/settings/ZEPSettingPopUpControl.h"
#include "ui/settings/ZEPSettingSliderControl.h"

#include <QComboBox>
#include <QFormLayout>
#include <QSlider>

ZEP_REGISTER_CLASS(ZEPPreferencesPane, GeneralPreferencesPane)

namespace {

// Serves both as the slider's maximum and as the scale handed to its binding, which keeps the two
// in step: QSlider holds whole numbers only, while this default is a double.
constexpr int sliderSteps = 1000;

// Items titled "GeneralPreferencesPane_<prefix>_<name>", standing for the names.
QComboBox *namedItemsPopup(const QString &prefix, const QStringList &names)
{
    // The title is localized but the bare name goes along as item data, so the choice can be told
    // apart in any language: "beta" under "releaseChannel" takes its title from
    // "GeneralPreferencesPane_releaseChannel_beta" and carries "beta".
    auto *popup = new QComboBox;
    for (const QString &name : names)
        popup->addItem(ZEPLocalizedString(QStringLiteral("GeneralPreferencesPane_%1_%2").arg(prefix, name)), name);
    return popup;
}

QString label(const char *key)
{
    return ZEPLocalizedString(QStringLiteral("GeneralPreferencesPane_") + QLatin1String(key));
}

} // namespace

QWidget *GeneralPreferencesPane::loadView()
{
    auto *view = new QWidget;
    auto *form = new QFormLayout(view);
    gridBrightnessSlider_ = new QSlider(Qt::Horizontal);
    gridBrightnessSlider_->setRange(0, sliderSteps);
    gridBrightnessSlider_->setObjectName(QStringLiteral("gridBrightnessSlider"));
    bindDefault<ZEPSettingSliderControl, double>(gridBrightnessSlider_, DefaultsKey::gridBrightness,
                                                 double(sliderSteps));
    tipSizePopup_ = namedItemsPopup(QStringLiteral("tipSize"), CrosshairsPopoverViewController::tipSizeNames());
    tipSizePopup_->setObjectName(QStringLiteral("tipSizePopup"));
    bindDefault<ZEPPopUpSettingControl, QString>(tipSizePopup_, DefaultsKey::tipSize);
    releaseChannelPopup_ = namedItemsPopup(QStringLiteral("releaseChannel"), releaseChannels);
    releaseChannelPopup_->setObjectName(QStringLiteral("releaseChannelPopup"));
    bindDefault<ZEPPopUpSettingControl, QString>(releaseChannelPopup_, DefaultsKey::releaseChannel);
    // The controls were made without a parent; adding them to the form gives them to the view,
    // which deletes them with itself.
    form->addRow(label("gridBrightness"), gridBrightnessSlider_);
    form->addRow(label("tipSize"), tipSizePopup_);
    form->addRow(label("releaseChannel"), releaseChannelPopup_);
    return view;
}

void GeneralPreferencesPane::paneWillBecomeFront()
{
    defaultsBindings().show();
}
