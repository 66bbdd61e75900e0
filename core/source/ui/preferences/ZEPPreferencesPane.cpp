/*
 * Builds the pane's view on first request and keeps the toolbar button's visibility in step with
 * the pane's hidden state.
 */
#include "ui/preferences/ZEPPreferencesPane.h"

ZEPPreferencesPane::ZEPPreferencesPane() = default;

ZEPPreferencesPane::~ZEPPreferencesPane()
{
    // The view may still hold controls whose slots reach into the pane.
    delete view_.data();
}

QWidget *ZEPPreferencesPane::view()
{
    if (!view_)
        view_ = loadView();
    return view_;
}

void ZEPPreferencesPane::setToolbarButton(ZEPPreferencesPaneToolbarButton *button)
{
    // The pane may have been hidden before it had a button, so the state is applied here.
    toolbarButton_ = button;
    if (toolbarButton_ && hidden_)
        toolbarButton_->hide();
}

void ZEPPreferencesPane::setHidden(bool hidden)
{
    if (hidden == hidden_)
        return;
    hidden_ = hidden;
    if (toolbarButton_)
        toolbarButton_->setHidden(hidden);
    emit hiddenChanged(hidden);
}
