#pragma once

#include "preferences/ApplicationPreferencesPane.h"

class QComboBox;
class QSlider;

/*
    The first preferences pane: the brightness of the meters' grid lines,
    the size of the crosshair tips and the release channel of the
    software updates, each stored in the user defaults as the user
    changes it.
*/
class GeneralPreferencesPane : public ApplicationPreferencesPane
{
    Q_OBJECT

public:
    static inline const QStringList releaseChannels{QStringLiteral("stable"), QStringLiteral("beta")};

    QSlider *gridBrightnessSlider() const noexcept { return gridBrightnessSlider_; }
    QComboBox *tipSizePopup() const noexcept { return tipSizePopup_; }
    QComboBox *releaseChannelPopup() const noexcept { return releaseChannelPopup_; }

    void paneWillBecomeFront() override;

protected:
    QWidget *loadView() override;

private:
    QSlider *gridBrightnessSlider_ = nullptr;
    QComboBox *tipSizePopup_ = nullptr;
    QComboBox *releaseChannelPopup_ = nullptr;
};
