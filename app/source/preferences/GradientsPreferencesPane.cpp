/*
 * Joins a list of gradients to an editor made of a scale, a preview and a strip of stops. A new
 * selection in the list runs update(), which hands the same gradient to the preview and the strip;
 * edits then go straight into that gradient object, and changes of the shared list come back
 * through the observation to the list widget. The entry functions from entries() are the list
 * widget's access to the gradients. update() and paneDidBecomeFront() use the widgets untested, so
 * loadView() has to come first.
 */
#include "preferences/GradientsPreferencesPane.h"

#include "foundation/system/ZEPClassRegistry.h"
#include "foundation/text/ZEPLocalizedString.h"
#include "meters/settings/ApplicationLists.h"
#include "meters/settings/Gradient.h"
#include "meters/settings/GradientStop.h"
#include "preferences/GradientsPreferencesPaneGradientView.h"
#include "preferences/GradientsPreferencesPaneScaleView.h"
#include "preferences/GradientsPreferencesPaneStopsView.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

ZEP_REGISTER_CLASS(ZEPPreferencesPane, GradientsPreferencesPane)

namespace {

// The level is a linear amplitude, with 1 at 0 dB. Blending starts off, so the colour changes at
// the midpoint instead of fading towards the next stop.
std::shared_ptr<GradientStop> opaqueStop(double level, double red, double green, double midpoint)
{
    auto stop = GradientStop::gradientStop();
    stop->setLevel(level);
    stop->setRed(red);
    stop->setGreen(green);
    stop->setBlue(0);
    stop->setAlpha(1);
    stop->setMidpoint(midpoint);
    stop->setBlend(false);
    return stop;
}

} // namespace

GradientsPreferencesPane::~GradientsPreferencesPane()
{
    // Both pointers are still null if the view was never loaded.
    if (stopsView_)
        stopsView_->setGradient(nullptr);
    if (gradientView_)
        gradientView_->setGradient(nullptr);
}

std::shared_ptr<Gradient> GradientsPreferencesPane::newGradient()
{
    auto gradient = Gradient::gradient();
    gradient->setIdentifier(QStringLiteral("New Gradient"));
    gradient->setCustom(true);
    // Midpoint 0.5 between levels 0 and 1 falls on level 0.5, and 20·log10(0.5) is about -6.02 dB:
    // that is where green turns to red. The second stop has no follower, so its midpoint of 0
    // places nothing.
    gradient->addStopsObject(opaqueStop(0, 0, 1, 0.5));
    gradient->addStopsObject(opaqueStop(1, 1, 0, 0));
    return gradient;
}

QWidget *GradientsPreferencesPane::loadView()
{
    auto *view = new QWidget;
    auto *layout = new QHBoxLayout(view);
    list_ = new PreferencesEntryList(QStringLiteral("Gradient"), entries(), this);
    layout->addWidget(list_->widget());

    gradientView_ = new GradientsPreferencesPaneGradientView;
    stopsView_ = new GradientsPreferencesPaneStopsView;
    scaleView_ = new GradientsPreferencesPaneScaleView;
    // The preview spans the stop area; the scale's insets are smaller.
    auto *axis = new QHBoxLayout;
    axis->addWidget(scaleView_);
    auto *preview = new QVBoxLayout;
    preview->addSpacing(GradientsPreferencesPaneStopsView::stopAreaInset - GradientsPreferencesPaneScaleView::inset);
    preview->addWidget(gradientView_);
    preview->addSpacing(GradientsPreferencesPaneStopsView::stopAreaInset - GradientsPreferencesPaneScaleView::inset);
    axis->addLayout(preview);
    axis->addWidget(stopsView_);
    auto *editor = new QVBoxLayout;
    editor->addLayout(axis, 1);
    auto *controls = new QGridLayout;
    // The stop view creates these controls, connects them and keeps them up to date; the pane only
    // finds them a place. Moving one in this grid changes nothing in how it works.
    controls->addWidget(stopsView_->addStopButton(), 0, 0);
    controls->addWidget(stopsView_->stopRemoveButton(), 0, 1);
    // The field and the well say what of the selected stop they set.
    const auto labelled = [controls](int row, const char *key, QWidget *control) {
        auto *label = new QLabel(ZEPLocalizedString(QString::fromLatin1(key)));
        label->setObjectName(QString::fromLatin1(key));
        label->setBuddy(control);
        controls->addWidget(label, row, 0);
        controls->addWidget(control, row, 1);
    };
    labelled(1, "GradientsPreferencesPane_stopLevel", stopsView_->stopLevelText());
    labelled(2, "GradientsPreferencesPane_stopColor", stopsView_->stopColorWell());
    controls->addWidget(stopsView_->stopBlendButton(), 3, 0, 1, 2);
    editor->addLayout(controls);
    layout->addLayout(editor);

    // Connected after the list was built, so a selection made during its construction would not
    // have arrived here; the update() at the end of this method shows it.
    connect(list_, &PreferencesEntryList::selectionChanged, this, &GradientsPreferencesPane::update);
    if (ApplicationLists *lists = context().lists)
        listObservation_ = lists->observe(ApplicationLists::Key::gradients,
                                          [this](const ZEPObservedChange &change) { list_->entriesChanged(change); });
    update();
    return view;
}

// Only the count tests for missing lists. It then reports 0, so there is no row for which the
// functions taking a row could be called, and adding relies on update() having disabled the add
// button. A new gradient is inserted at the index equal to the count, which is the end of the
// list.
PreferencesEntryList::Entries GradientsPreferencesPane::entries()
{
    ApplicationLists *lists = context().lists;
    return {[lists] { return lists ? int(lists->countOfGradients()) : 0; },
            [this](int row) { return gradientAt(row)->identifier(); },
            [this](int row) { return gradientAt(row)->isCustom(); },
            [this](int row, const QString &identifier) { gradientAt(row)->setIdentifier(identifier); },
            [lists] { lists->insertObject(newGradient(), lists->countOfGradients()); },
            [lists](int row) { lists->removeObjectFromGradientsAtIndex(quint64(row)); }};
}

// Needs existing lists and a row from 0 to one below the count; callers check this beforehand.
std::shared_ptr<Gradient> GradientsPreferencesPane::gradientAt(int row) const
{
    return context().lists->objectInGradientsAtIndex(quint64(row));
}

void GradientsPreferencesPane::paneDidBecomeFront()
{
    list_->table()->setFocus();
    update();
}

void GradientsPreferencesPane::update()
{
    const int row = list_->selectedRow();
    // A negative row means that nothing is selected. The null gradient then empties the preview
    // down to its backdrop and disables the stop controls.
    const std::shared_ptr<Gradient> gradient = row < 0 ? nullptr : gradientAt(row);
    gradientView_->setGradient(gradient);
    stopsView_->setGradient(gradient);
    list_->addButton()->setEnabled(context().lists != nullptr);
}
