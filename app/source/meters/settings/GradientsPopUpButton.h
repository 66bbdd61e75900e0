#pragma once

#include "meters/settings/SettingsPopUpButton.h"

#include <memory>

class Gradient;

/*
    The pop-up button that chooses a trace's colour gradient: the
    application's gradients in list order, titled by their
    "Gradient_<identifier>" translation (else the identifier). It rebuilds
    whenever the stored custom gradients change (added, removed, renamed
    or edited); a rebuild does not restore the selection. Main thread only.
*/
class GradientsPopUpButton : public SettingsPopUpButton
{
public:
    // The interface-file constructor: the installed lists, the standard defaults.
    explicit GradientsPopUpButton(QWidget *parent = nullptr);
    GradientsPopUpButton(const ApplicationLists *lists, ZEPUserDefaults &defaults, QWidget *parent = nullptr);

    // The selected item's gradient; null when nothing is selected.
    std::shared_ptr<Gradient> value() const;
    // Selects the gradient's item; nothing when the menu does not list it.
    void setValue(const std::shared_ptr<Gradient> &gradient);

    void constructMenu();
};
