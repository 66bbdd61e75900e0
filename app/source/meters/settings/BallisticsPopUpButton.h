#pragma once

#include "meters/settings/SettingsPopUpButton.h"

/*
    The pop-up button that chooses a trace's ballistic: the application's
    ballistics in list order, titled by their "Ballistic_<identifier>"
    translation (else the identifier), optionally followed by averaging
    times for the spectrum traces. It rebuilds whenever the stored custom
    ballistics change (added, removed, renamed or edited); a rebuild does
    not restore the selection. Main thread only.
*/
class BallisticsPopUpButton : public SettingsPopUpButton
{
public:
    // The interface-file constructor: the installed lists, the standard defaults.
    explicit BallisticsPopUpButton(QWidget *parent = nullptr);
    BallisticsPopUpButton(const ApplicationLists *lists, ZEPUserDefaults &defaults, QWidget *parent = nullptr);

    // Whether the menu ends with the averaging choices (1, 3, 5, 10 seconds
    // as doubles, and infinity as a float).
    bool includeAverages() const noexcept { return includeAverages_; }
    // Stores the flag and rebuilds.
    void setIncludeAverages(bool includeAverages);

    // The selected item's object: a std::shared_ptr<Ballistic>, or a number
    // of seconds for an averaging choice; invalid when none is selected.
    QVariant value() const { return selectedObject(); }
    // Selects the item whose object equals the value; nothing when none does.
    void setValue(const QVariant &value);

    void constructMenu();

private:
    bool includeAverages_ = false;
};
