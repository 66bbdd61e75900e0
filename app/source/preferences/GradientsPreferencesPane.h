#pragma once

#include "foundation/observation/ZEPObservation.h"
#include "preferences/ApplicationPreferencesPane.h"
#include "preferences/PreferencesEntryList.h"

#include <memory>

class Gradient;
class GradientsPreferencesPaneGradientView;
class GradientsPreferencesPaneScaleView;
class GradientsPreferencesPaneStopsView;

/*
    The preferences pane of the gradients: every gradient of the shared
    list, the factory ones read-only, the user's own renamed, added,
    removed and their stops edited, beside a preview and a decibel scale.
    A new gradient is green up to -6 dB and red above, and is selected at
    once.
*/
class GradientsPreferencesPane : public ApplicationPreferencesPane
{
    Q_OBJECT

public:
    ~GradientsPreferencesPane() override;

    PreferencesEntryList &list() const noexcept { return *list_; }
    GradientsPreferencesPaneGradientView *gradientView() const noexcept { return gradientView_; }
    GradientsPreferencesPaneStopsView *stopsView() const noexcept { return stopsView_; }

    void paneDidBecomeFront() override;
    // Shows the selected gradient in the preview and the stop editor.
    void update();

    // A new user-made gradient: green from level 0, red from its midpoint.
    static std::shared_ptr<Gradient> newGradient();

protected:
    QWidget *loadView() override;

private:
    PreferencesEntryList::Entries entries();
    std::shared_ptr<Gradient> gradientAt(int row) const;

    PreferencesEntryList *list_ = nullptr;
    GradientsPreferencesPaneGradientView *gradientView_ = nullptr;
    GradientsPreferencesPaneStopsView *stopsView_ = nullptr;
    GradientsPreferencesPaneScaleView *scaleView_ = nullptr;
    ZEPObservation listObservation_;
};
