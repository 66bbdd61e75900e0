#pragma once

#include "foundation/observation/ZEPObservation.h"
#include "preferences/ApplicationPreferencesPane.h"
#include "preferences/PreferencesEntryList.h"
#include "ui/settings/ZEPSettingBindings.h"

#include <memory>

class Ballistic;
class QLineEdit;
class QListWidget;
class QPushButton;

/*
    The preferences pane of the ballistics: every ballistic of the shared
    list, the factory ones read-only, the user's own renamed, edited,
    added and removed here. Amounts show as the attenuation in dB
    (-20 log10 of the factor) to a hundredth, times in seconds; a value that is no finite
    number is refused. A new ballistic is selected at once.
*/
class BallisticsPreferencesPane : public ApplicationPreferencesPane
{
    Q_OBJECT

public:
    ~BallisticsPreferencesPane() override;

    QListWidget *table() const;
    QLineEdit *riseAmountText() const noexcept { return riseAmountText_; }
    QLineEdit *riseTimeText() const noexcept { return riseTimeText_; }
    QLineEdit *holdTimeText() const noexcept { return holdTimeText_; }
    QLineEdit *fallAmountText() const noexcept { return fallAmountText_; }
    QLineEdit *fallTimeText() const noexcept { return fallTimeText_; }
    QPushButton *addButton() const;
    QPushButton *removeButton() const;

    void paneDidBecomeFront() override;
    // Shows the selected ballistic in the fields.
    void update();

protected:
    QWidget *loadView() override;

private:
    QLineEdit *makeField(const QString &key, bool amount);
    PreferencesEntryList::Entries entries();
    std::shared_ptr<Ballistic> ballisticAt(int row) const;

    PreferencesEntryList *list_ = nullptr;
    QLineEdit *riseAmountText_ = nullptr;
    QLineEdit *riseTimeText_ = nullptr;
    QLineEdit *holdTimeText_ = nullptr;
    QLineEdit *fallAmountText_ = nullptr;
    QLineEdit *fallTimeText_ = nullptr;
    ZEPSettingBindings ballisticBindings_;
    std::shared_ptr<Ballistic> shown_;
    ZEPObservation listObservation_;
};
