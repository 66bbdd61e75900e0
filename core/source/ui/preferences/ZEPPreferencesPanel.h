#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class ZEPPreferencesPane;
class ZEPPreferencesPanelContentView;
class ZEPPreferencesPanelToolbarView;

/*
    A preferences window of panes, one shown at a time, picked with a row
    of large buttons at the top. An application derives it, lists its
    panes' registered class names in `paneClassNames` (toolbar order) and
    calls `build` at the end of its constructor:

        PreferencesPanel::PreferencesPanel() { build(); window()->setWindowTitle(...); }

    The panel makes every pane by class name (`ZEPClassRegistry` of
    `ZEPPreferencesPane`) with its view at once; a name no class is
    registered under is left out. A pane's button is titled with the
    localized "<class name>_title" and shows the images
    "<class name>_image_normal.png" and "..._image_selected.png" of the
    image folder (title only when there are none). The window takes the
    width of the button row, or of a wider pane, and the height of the
    current pane under the toolbar. Closing it only hides it (a field
    being edited loses the focus, which commits its text); the panes and
    their state stay. A sheet (one at a time) hangs opaque from the line
    under the toolbar, the window grown to hold all of it, and takes every
    click and key of the window until it ends or the window closes, which
    ends it too. Main thread only.
*/
class ZEPPreferencesPanel : public QObject
{
    Q_OBJECT

public:
    ~ZEPPreferencesPanel() override;

    // The window and its panes in toolbar order.
    QWidget *window() const noexcept { return window_.get(); }
    const std::vector<std::shared_ptr<ZEPPreferencesPane>> &panes() const noexcept { return panes_; }
    ZEPPreferencesPane *paneNamed(const QString &className) const;

    // Makes the named pane current (an empty name keeps the current one),
    // then shows the window in front.
    void openPane(const QString &className);
    // The class name of the pane shown.
    QString currentPane() const;
    // Shows the named pane (nothing when it is current or unknown),
    // telling the panes through their front hooks, and fits the window
    // to it, keeping the window's top left corner. A sheet shown ends
    // first.
    void setCurrentPane(const QString &className);

    // Where a sheet of that size attaches: centred, hanging from the line
    // under the toolbar, no wider than the window (height 0).
    QRect sheetRect(const QSize &sheetSize) const;
    // Shows the widget as a sheet over the pane area until `endSheet` or
    // until the window closes (a sheet shown already ends first). `ended`
    // runs when it ends either way, once it is hidden and out of the
    // window, which takes its pane's size again.
    void beginSheet(QWidget *sheet, std::function<void()> ended = {});
    void endSheet(QWidget *sheet);
    // The sheet shown; null when none.
    QWidget *sheet() const noexcept { return sheet_; }

    // The width of a window with this many pane buttons.
    static int widthForPaneCount(int count) noexcept;

protected:
    explicit ZEPPreferencesPanel(QObject *parent = nullptr);

    // Makes the window and the panes; call once, from the subclass's
    // constructor. The images are looked for in `imageFolder`.
    void build(const QString &imageFolder = {});
    // The panes' class names in toolbar order.
    virtual QStringList paneClassNames() const = 0;
    // Called for each pane after it is made and before its view is, so a
    // subclass can hand its panes what they edit.
    virtual void paneCreated(ZEPPreferencesPane &pane) { Q_UNUSED(pane) }
    // Destroys the panes and the window now, for a subclass whose members
    // the panes use.
    void destroyPanes();
    // Ends the sheet when the window closes.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void addPane(const QString &className, const QString &imageFolder);
    void showPane(ZEPPreferencesPane &pane);
    // Sizes the window to the pane and places the pane in it.
    void fitWindowTo(QWidget &paneView);
    void resizeWindow(int width, int height);

    std::unique_ptr<QWidget> window_;
    ZEPPreferencesPanelToolbarView *toolbarView_ = nullptr;
    ZEPPreferencesPanelContentView *paneContentView_ = nullptr;
    // After the window, so the panes (and their views) go first.
    std::vector<std::shared_ptr<ZEPPreferencesPane>> panes_;
    ZEPPreferencesPane *currentPane_ = nullptr;
    QPointer<QWidget> sheet_;
    std::function<void()> sheetEnded_;
};
