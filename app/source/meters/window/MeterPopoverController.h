#pragma once

#include "foundation/system/ZEPClassRegistry.h"
#include "foundation/system/ZEPError.h"
#include "meters/window/MeterTraceList.h"
#include "ui/settings/ZEPSettingBindings.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <optional>

class Meter;
class QAction;
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
class QWidget;
class ZEPUserDefaults;
#include "ui/controls/ZEPPopover.h"

/*
    The base of every meter family's settings popover. A family derives
    "<Meter class>PopoverController", registers it with
    REGISTER_METER_POPOVER_CONTROLLER and puts its own controls into
    `makeControls`; this base adds what all popovers share: the factory
    presets menu, loading and saving meter documents, reverting to the
    class's default settings and storing the current ones as that default,
    and closing (also with Escape).

    The family's controls are tables of bindings (`ZEPSettingBindings`): the
    base keeps the meter's table, following the meter it is given, and the
    one trace list (`traceList`) keeps the current trace's table, follows
    the meter's traces and adds and removes them; a family adds further
    tables for what else it edits. Families that show their settings on
    pages picked by a row of buttons build them with `makePages`.

    Settings travel as the meter's property dictionary. A meter document
    is that dictionary as a binary property list (any property-list form
    is read); factory presets are the "plist" files of the resource folder
    "<Meter class> Presets", "default" among them; the class's own default
    is the user default "<Meter class>_defaultSettings".

    Main thread only.
*/
class MeterPopoverController : public QObject
{
    Q_OBJECT

public:
    enum class PanelKind
    {
        Open,
        Save
    };
    // Runs an open or save panel and calls `done` with the chosen file, or
    // with an empty URL when the user cancelled.
    using PanelRunner = std::function<void(PanelKind kind, const QString &title, const QString &suggestedName,
                                           QWidget *parent, std::function<void(const QUrl &)> done)>;

    MeterPopoverController() = default;
    ~MeterPopoverController() override;

    virtual QString className() const { return QStringLiteral("MeterPopoverController"); }

    // A new controller of the class "<meterClassName>PopoverController";
    // null when none is registered (the meter then has no popover).
    static std::shared_ptr<MeterPopoverController> popoverControllerForMeterClass(const QString &meterClassName);

    // The meter whose settings are shown and the popover showing them (not
    // owned). Families replace setMeter to observe the meter, calling this;
    // the meter's bindings follow the meter.
    Meter *meter() const noexcept { return meter_; }
    virtual void setMeter(Meter *meter);
    ZEPPopover *popover() const noexcept { return popover_; }
    void setPopover(ZEPPopover *popover) { popover_ = popover; }

    // Builds the view (the shared controls around the family's) and sets it.
    void loadView();
    // The view; the popover that shows it owns it.
    QWidget *view() const noexcept { return view_; }
    // Takes the view, fills the presets menu anew and shows the meter in
    // its bindings. Families replace it to fill their other controls,
    // calling this first.
    virtual void setView(QWidget *view);
    // The presets menu: its first item is the title, the presets follow.
    QToolButton *presetsPopup() const noexcept { return presetsPopup_; }

    // Applies the preset file the menu item stands for.
    void loadFactoryPreset(QAction *item);
    // Lets the user pick a meter document and applies it.
    void load();
    // Lets the user save the meter's settings as a meter document.
    void save();
    // Applies the class's stored default, else its factory "default" preset.
    void revertToDefault();
    // The bindings of the meter's own settings; the base hands them the
    // meter and shows it when the view is set.
    ZEPSettingBindings &meterBindings() noexcept { return meterBindings_; }
    // The traces the popover lists and the current trace with its
    // bindings; the base hands it the meter and reloads it when the view
    // is set (the preferred trace becomes current).
    MeterTraceList &traceList() noexcept { return traceList_; }
    const MeterTraceList &traceList() const noexcept { return traceList_; }

    // The pages made by makePages (null before) and their buttons, in
    // page order.
    QTabWidget *pagesView() const noexcept { return pagesView_; }
    QList<QPushButton *> pageButtons() const;
    // Shows the page whose index is the sender's "tag" property.
    void takeSelectedTabViewItemAtIndexFromSenderTag(QObject *sender);
    // Switches on the page button whose tag is the index, the others off.
    void tabViewDidSelectTabViewItem(int index);

    // Stores the meter's settings as its class's default.
    void saveAsDefault();
    // Escape, and the close button: ask the popover to close.
    void cancelOperation();
    void close();

    // What load and save do once the user chose a file. False with the
    // reading, writing or meter error; those are presented to the user.
    [[nodiscard]] bool loadFromURL(const QUrl &url, ZEPErrorRef *error = nullptr);
    [[nodiscard]] bool saveToURL(const QUrl &url, ZEPErrorRef *error = nullptr);

    // The class's factory presets, in listing order (by file name): "qrc:"
    // URLs for built-in ones, file URLs when the root is a folder. Both
    // read with ZEPDictionaryExtension::dictionaryWithContentsOfURL.
    static QList<QUrl> presetURLs(const QString &meterClassName);
    // A preset's name: its file name without the extension.
    static QString presetName(const QUrl &url);
    // Where the factory presets live (":/app" unless changed, for tests).
    static QString resourceRoot();
    static void setResourceRoot(const QString &root);
    // Replaces the file panels (tests); none restores them.
    static void setPanelRunner(PanelRunner runner);

    // The user-default key of a class's settings.
    static QString defaultSettingsKey(const QString &meterClassName);
    // A class's default settings: its stored default in `defaults`, else
    // its factory "default" preset; none when it has neither.
    static std::optional<QVariantMap> defaultSettings(const QString &meterClassName, const ZEPUserDefaults &defaults);

protected:
    // The family's controls; none in the base. The meter's and the
    // current trace's tables are empty when it is called: the family's
    // rows bind into them as they are made.
    virtual QWidget *makeControls() { return nullptr; }

    // One page: its button's object name and title, and its content.
    struct Page
    {
        QString buttonName;
        QString title;
        QWidget *content;
    };
    // A row of checkable buttons above the pages they pick (the page view's
    // own tabs hidden); the first page shows, its button on.
    QWidget *makePages(const QList<Page> &pages);
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fillPresetsMenu();
    bool applySettings(const std::optional<QVariantMap> &settings);
    void runPanel(PanelKind kind, const QString &title, std::function<void(const QUrl &)> done);

    Meter *meter_ = nullptr;
    QPointer<ZEPPopover> popover_;
    QPointer<QWidget> view_;
    QPointer<QToolButton> presetsPopup_;
    ZEPSettingBindings meterBindings_;
    MeterTraceList traceList_;
    QPointer<QTabWidget> pagesView_;
    QList<QPointer<QPushButton>> pageButtons_;
};

using MeterPopoverControllerRegistry = ZEPClassRegistry<MeterPopoverController>;

#define METER_POPOVER_CONTROLLER_CLASS(Name)                                                                           \
public:                                                                                                                \
    QString className() const override                                                                                 \
    {                                                                                                                  \
        return QStringLiteral(#Name);                                                                                  \
    }

#define REGISTER_METER_POPOVER_CONTROLLER(Name) ZEP_REGISTER_CLASS(MeterPopoverController, Name)
