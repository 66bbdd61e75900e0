/*
 * Places pane buttons in a row from the left, again after each added button and whenever the panel
 * reports that a pane was hidden or shown.
 */
#include "ui/preferences/ZEPPreferencesPanelToolbarView.h"

#include "ui/preferences/ZEPPreferencesPane.h"
#include "ui/preferences/ZEPPreferencesPaneToolbarButton.h"

#include <QEvent>

ZEPPreferencesPanelToolbarView::ZEPPreferencesPanelToolbarView(QWidget *parent) : QWidget(parent) {}

void ZEPPreferencesPanelToolbarView::addButton(ZEPPreferencesPaneToolbarButton *button)
{
    button->setParent(this);
    button->show();
    layoutSubviews();
}

void ZEPPreferencesPanelToolbarView::layoutSubviews()
{
    int x = firstButtonX;
    // Children come in the order they were added. With the second of three panes hidden, the
    // others stand at x = 6 and 90.
    for (auto *button : findChildren<ZEPPreferencesPaneToolbarButton *>(Qt::FindDirectChildrenOnly)) {
        if (button->pane() && button->pane()->isHidden())
            continue;
        button->move(x, button->y());
        x += buttonPitch;
    }
}

void ZEPPreferencesPanelToolbarView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::ActivationChange)
        update();
    QWidget::changeEvent(event);
}
