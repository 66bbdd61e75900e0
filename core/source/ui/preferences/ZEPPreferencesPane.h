#pragma once

#include "ui/preferences/ZEPPreferencesPaneToolbarButton.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

class ZEPPreferencesPanel;

/*
    One pane of a preferences panel: a controller over the view the panel
    shows when the user picks the pane's toolbar button. A pane derives
    this class, builds its view in `loadView` and registers itself by
    class name, from which the panel makes it:

        class GeneralPreferencesPane : public ZEPPreferencesPane { ... };
        ZEP_REGISTER_CLASS(ZEPPreferencesPane, GeneralPreferencesPane)

    The four front hooks tell the pane when it comes to the front or
    leaves it (refresh controls there); `itemChanged` is where the
    pane's own controls report an edit, for panes that do not bind them.
    All of them do nothing here. Main thread only.
*/
class ZEPPreferencesPane : public QObject
{
    Q_OBJECT

public:
    ZEPPreferencesPane();
    ~ZEPPreferencesPane() override;

    // The name the pane was made by (its registered class name).
    const QString &className() const noexcept { return className_; }

    // The pane's view, built on first use by `loadView`. The pane deletes
    // it when it goes, unless the window holding it went first.
    QWidget *view();

    // The panel that shows the pane (null before it does).
    ZEPPreferencesPanel *panel() const noexcept { return panel_; }

    ZEPPreferencesPaneToolbarButton *toolbarButton() const noexcept { return toolbarButton_; }
    void setToolbarButton(ZEPPreferencesPaneToolbarButton *button);

    // A hidden pane has no toolbar button in the row (the gap closes).
    bool isHidden() const noexcept { return hidden_; }
    void setHidden(bool hidden);

    virtual void paneWillBecomeFront() {}
    virtual void paneDidBecomeFront() {}
    virtual void paneWillResignFront() {}
    virtual void paneDidResignFront() {}
    virtual void itemChanged(QObject *sender) { Q_UNUSED(sender) }

signals:
    void hiddenChanged(bool hidden);

protected:
    // Makes the pane's view with its controls; called once.
    virtual QWidget *loadView() = 0;

private:
    friend class ZEPPreferencesPanel;

    QString className_;
    ZEPPreferencesPanel *panel_ = nullptr;
    QPointer<QWidget> view_;
    QPointer<ZEPPreferencesPaneToolbarButton> toolbarButton_;
    bool hidden_ = false;
};
