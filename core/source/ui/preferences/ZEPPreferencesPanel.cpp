/*
 * Builds a fixed-size window from a list of pane class names and switches between the panes in it.
 * `build` makes each pane, its button and its view through `addPane`; after that a button click or
 * `openPane` reaches `setCurrentPane`, which retires the old pane and lets `showPane` size the
 * window and show the new one. `currentPane_` stays null until a first pane is shown, and the
 * switching code relies on that. A sheet borrows the same window: it enlarges it, disables what
 * lies beneath, and `endSheet` undoes both.
 */
#include "ui/preferences/ZEPPreferencesPanel.h"

#include "foundation/system/ZEPClassRegistry.h"
#include "foundation/text/ZEPLocalizedString.h"
#include "ui/preferences/ZEPPreferencesPane.h"
#include "ui/preferences/ZEPPreferencesPaneToolbarButton.h"
#include "ui/preferences/ZEPPreferencesPanelContentView.h"
#include "ui/preferences/ZEPPreferencesPanelToolbarView.h"

#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <utility>

namespace {

constexpr int initialPaneAreaHeight = 164;
// The toolbar and the line under it.
constexpr int paneAreaTop = ZEPPreferencesPanelToolbarView::height + 1;

} // namespace

ZEPPreferencesPanel::ZEPPreferencesPanel(QObject *parent) : QObject(parent) {}

ZEPPreferencesPanel::~ZEPPreferencesPanel()
{
    destroyPanes();
}

// The order matters. The filter goes first, so that closing events of the dying window do not come
// back here, and the panes go before the window that holds their views. A second call finds
// nothing left to do, so a subclass may call this before the destructor does.
void ZEPPreferencesPanel::destroyPanes()
{
    // A sheet goes with the window; no pane is left to hear that it ended.
    sheetEnded_ = nullptr;
    if (window_)
        window_->removeEventFilter(this);
    currentPane_ = nullptr;
    panes_.clear();
    window_.reset();
}

int ZEPPreferencesPanel::widthForPaneCount(int count) noexcept
{
    // Three panes give 84 * 3 + 13 = 265: a left margin of 6, buttons covering 85 + 2 * 84 = 253,
    // and 6 left over on the right.
    return ZEPPreferencesPanelToolbarView::buttonPitch * count + 13;
}

void ZEPPreferencesPanel::build(const QString &imageFolder)
{
    window_ = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                                                     | Qt::WindowMinimizeButtonHint);
    toolbarView_ = new ZEPPreferencesPanelToolbarView(window_.get());
    paneContentView_ = new ZEPPreferencesPanelContentView(window_.get());
    // `paneClassNames` is pure virtual here, which is why this cannot run from the base
    // constructor.
    for (const QString &className : paneClassNames())
        addPane(className, imageFolder);

    const int width = widthForPaneCount(int(panes_.size()));
    window_->setFixedSize(width, ZEPPreferencesPanelToolbarView::height + initialPaneAreaHeight);
    toolbarView_->setGeometry(0, 0, width, ZEPPreferencesPanelToolbarView::height);
    paneContentView_->setGeometry(0, ZEPPreferencesPanelToolbarView::height, width, initialPaneAreaHeight);
    if (!panes_.empty())
        showPane(*panes_.front());
    // Centred after the first pane is shown, because showing it changes the window's size.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        window_->move(screen->availableGeometry().center() - window_->rect().center());
    window_->installEventFilter(this);
}

void ZEPPreferencesPanel::addPane(const QString &className, const QString &imageFolder)
{
    const std::shared_ptr<ZEPPreferencesPane> pane = ZEPClassRegistry<ZEPPreferencesPane>::shared().create(className);
    if (!pane) {
        qWarning("no preferences pane is registered as %s", qPrintable(className));
        return;
    }
    pane->className_ = className;
    pane->panel_ = this;
    // The pane already knows its name and panel here, but `view()` has not yet run `loadView`, so
    // what the subclass hands over is there when the controls are built.
    paneCreated(*pane);
    QWidget *view = pane->view();
    connect(pane.get(), &ZEPPreferencesPane::hiddenChanged, toolbarView_,
            &ZEPPreferencesPanelToolbarView::layoutSubviews);

    auto *button = new ZEPPreferencesPaneToolbarButton;
    button->setPanel(this);
    button->setPane(pane.get());
    button->setTitle(ZEPLocalizedString(className + QStringLiteral("_title")));
    const QString images = imageFolder + QLatin1Char('/') + className;
    button->setNormalImage(QImage(images + QStringLiteral("_image_normal.png")));
    button->setSelectedImage(QImage(images + QStringLiteral("_image_selected.png")));
    // The button needs its pane by now: adding it lays out the row, which asks the pane whether it
    // is hidden.
    toolbarView_->addButton(button);
    pane->setToolbarButton(button);

    view->adjustSize();
    view->setParent(paneContentView_);
    // An explicit hide is needed, as Qt shows child widgets that were not hidden explicitly
    // together with their parent window.
    view->hide();
    panes_.push_back(pane);
}

ZEPPreferencesPane *ZEPPreferencesPanel::paneNamed(const QString &className) const
{
    const auto found =
        std::find_if(panes_.begin(), panes_.end(), [&](const auto &pane) { return pane->className() == className; });
    return found == panes_.end() ? nullptr : found->get();
}

void ZEPPreferencesPanel::openPane(const QString &className)
{
    if (!className.isEmpty())
        setCurrentPane(className);
    window_->show();
    window_->raise();
    window_->activateWindow();
}

QString ZEPPreferencesPanel::currentPane() const
{
    return currentPane_ ? currentPane_->className() : QString();
}

void ZEPPreferencesPanel::setCurrentPane(const QString &className)
{
    // Without a current pane there is nothing to switch from. Naming the current pane returns here
    // too, and leaves an open sheet alone.
    if (!currentPane_ || className == currentPane_->className())
        return;
    // A sheet belongs to the pane it was opened over.
    if (sheet_)
        endSheet(sheet_);
    ZEPPreferencesPane &old = *currentPane_;
    old.paneWillResignFront();
    old.view()->hide();
    old.paneDidResignFront();
    old.toolbarButton()->setSelected(false);
    ZEPPreferencesPane *next = paneNamed(className);
    // An unknown name brings the old pane back, through its become-front hooks, so one pane stays
    // current.
    showPane(next ? *next : old);
}

void ZEPPreferencesPanel::showPane(ZEPPreferencesPane &pane)
{
    // Set before the hooks run, so a pane that asks the panel for `currentPane` in them gets its
    // own name.
    currentPane_ = &pane;
    pane.toolbarButton()->setSelected(true);
    QWidget &view = *pane.view();
    fitWindowTo(view);
    pane.paneWillBecomeFront();
    view.show();
    pane.paneDidBecomeFront();
}

void ZEPPreferencesPanel::fitWindowTo(QWidget &paneView)
{
    // With three buttons, a pane of 200 x 180 gets a window of 265 x 231. The content view is then
    // 181 high, and the pane sits at x = 132 - 100 = 32, y = 1, just below the line.
    resizeWindow(std::max(widthForPaneCount(int(panes_.size())), paneView.width()), paneView.height() + paneAreaTop);
    const int x = std::max(0, paneContentView_->width() / 2 - paneView.width() / 2);
    paneView.move(x, paneContentView_->height() - paneView.height());
}

void ZEPPreferencesPanel::resizeWindow(int width, int height)
{
    // Qt keeps the top left corner of a window it resizes.
    window_->setFixedSize(width, height);
    toolbarView_->setGeometry(0, 0, width, ZEPPreferencesPanelToolbarView::height);
    paneContentView_->setGeometry(0, ZEPPreferencesPanelToolbarView::height, width,
                                  height - ZEPPreferencesPanelToolbarView::height);
}

QRect ZEPPreferencesPanel::sheetRect(const QSize &sheetSize) const
{
    // A sheet wider than the window starts at 0 and is cut to the window's width; `beginSheet`
    // widens the window first, so there it keeps its full width.
    const int x = std::max(0, window_->width() / 2 - sheetSize.width() / 2);
    return {x, paneAreaTop, std::min(window_->width(), sheetSize.width()), 0};
}

void ZEPPreferencesPanel::beginSheet(QWidget *sheet, std::function<void()> ended)
{
    if (sheet_)
        endSheet(sheet_);
    // Stored after the previous sheet has ended, so that sheet's callback is not replaced by this
    // one.
    sheet_ = sheet;
    sheetEnded_ = std::move(ended);
    sheet->setParent(window_.get());
    // Opaque: the pane's controls under it must not show through.
    sheet->setBackgroundRole(QPalette::Window);
    sheet->setAutoFillBackground(true);
    const QSize size = sheet->sizeHint().expandedTo(sheet->minimumSize());
    // Every row of the sheet, and its buttons at the bottom, within reach.
    resizeWindow(std::max(window_->width(), size.width()), std::max(window_->height(), paneAreaTop + size.height()));
    // Modal to the window: neither the panes nor their buttons take input.
    toolbarView_->setEnabled(false);
    // The two views are disabled rather than the window, since the sheet is the window's child and
    // would be disabled with it.
    paneContentView_->setEnabled(false);
    const QRect place = sheetRect(size);
    sheet->setGeometry(place.x(), place.y(), place.width(), size.height());
    sheet->raise();
    sheet->show();
    sheet->setFocus();
}

void ZEPPreferencesPanel::endSheet(QWidget *sheet)
{
    if (!sheet || sheet != sheet_)
        return;
    // Cleared before the sheet is hidden, so a nested call for the same sheet returns at the check
    // above.
    sheet_ = nullptr;
    sheet->hide();
    // Without a parent the sheet is no longer deleted with the window; its owner is again whoever
    // passed it in.
    sheet->setParent(nullptr);
    toolbarView_->setEnabled(true);
    paneContentView_->setEnabled(true);
    if (currentPane_)
        fitWindowTo(*currentPane_->view());
    // The callback is taken out of the field before it runs, so it can begin another sheet with a
    // callback of its own.
    if (const std::function<void()> ended = std::exchange(sheetEnded_, nullptr))
        ended();
}

bool ZEPPreferencesPanel::eventFilter(QObject *watched, QEvent *event)
{
    // Closed, or hidden by the program (a minimised window is hidden by
    // the window system and keeps its sheet).
    const bool closes = event->type() == QEvent::Close || (event->type() == QEvent::Hide && !event->spontaneous());
    if (watched == window_.get() && closes && sheet_)
        endSheet(sheet_);
    return QObject::eventFilter(watched, event);
}
