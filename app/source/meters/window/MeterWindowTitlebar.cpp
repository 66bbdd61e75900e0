/*
 * Draws a meter window's title bar, lays out its title and buttons, and turns clicks into changes
 * of the meter. `setMeter` shows the name and running state once and then observes both. The pause
 * buttons only set the meter's state; the swap of one for the other comes back through the
 * observation, so a change made elsewhere shows as well. The settings popover and its controller
 * are made on the first click and kept. A drag is left to the window manager, with a move by hand
 * as the fallback.
 */
#include "meters/window/MeterWindowTitlebar.h"

#include "foundation/text/ZEPLocalizedString.h"
#include "meters/model/Meter.h"
#include "meters/window/MeterPopoverController.h"
#include "meters/window/MeterWindow.h"
#include "meters/window/MeterWindowController.h"
#include "meters/window/MeterWindowImages.h"
#include "meters/window/MeterWindowTitlebarButton.h"
#include "meters/window/WindowButtonsView.h"
#include "meters/window/WindowPlacement.h"
#include "ui/application/ZEPColorExtension.h"
#include "ui/controls/ZEPPopover.h"

#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWindow>

namespace {
// The same 14 as `titlebarButtonSide` in MeterWindowImages, where the pictures are painted; change
// the two together.
constexpr int buttonSide = 14;
constexpr int buttonGap = 4;
// The least space between the title and a button.
constexpr int titleMargin = 6;
} // namespace

MeterWindowTitlebar::MeterWindowTitlebar(QWidget *parent)
    : QWidget(parent),
      titleLabel_(new QLabel(this)),
      windowButtons_(new WindowButtonsView(this)),
      popoverButton_(makeButton(QStringLiteral("popover"), nullptr)),
      pauseButton_(makeButton(QStringLiteral("pause"), &MeterWindowTitlebar::pause)),
      unpauseButton_(makeButton(QStringLiteral("unpause"), &MeterWindowTitlebar::unpause)),
      clearButton_(makeButton(QStringLiteral("clear"), &MeterWindowTitlebar::clear))
{
    // The rounded corners outside `outline` are left unpainted, and what lies behind shows through
    // there.
    setAttribute(Qt::WA_TranslucentBackground);
    // `makeButton` takes only actions without an argument, but the popover needs the clicked
    // button to be placed by, so its action is set here.
    popoverButton_->setAction([this](ImageStateButton *sender) { presentPopover(sender); });
    titleLabel_->setAlignment(Qt::AlignCenter);
    // A press on the name falls through to the title bar and can drag the window.
    titleLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);
    QPalette light = titleLabel_->palette();
    light.setColor(QPalette::WindowText, QColor(200, 200, 200));
    titleLabel_->setPalette(light);
    QFont font = titleLabel_->font();
    font.setPointSizeF(9);
    titleLabel_->setFont(font);
    windowButtons_->move(7, 3);
}

MeterWindowTitlebar::~MeterWindowTitlebar()
{
    // Drops the observations first, since their callbacks hold `this`.
    setMeter(nullptr);
    if (popoverController_)
        popoverController_->setPopover(nullptr);
    // The popover was made for the window and not for this title bar, so it would not go along
    // with the title bar's children.
    delete popover_;
}

MeterWindowTitlebarButton *MeterWindowTitlebar::makeButton(const QString &kind, void (MeterWindowTitlebar::*action)())
{
    auto *button = new MeterWindowTitlebarButton(this);
    button->resize(buttonSide, buttonSide);
    // The name must be one MeterWindowImages knows, such as
    // "MeterWindowTitlebarButton_pause_selected"; an unknown kind would give a null picture.
    for (const QString &state : {QStringLiteral("normal"), QStringLiteral("selected")})
        button->setImage(MeterWindowImages::imageNamed(
                             QStringLiteral("MeterWindowTitlebarButton_%1_%2").arg(kind, state), devicePixelRatioF()),
                         state);
    button->setState(QStringLiteral("normal"));
    // Small pictures say little: each button names what it does.
    button->setToolTip(ZEPLocalizedString(QStringLiteral("MeterWindowTitlebarButton_%1_toolTip").arg(kind)));
    if (action)
        button->setAction([this, action](ImageStateButton *) { (this->*action)(); });
    return button;
}

void MeterWindowTitlebar::setMeter(Meter *meter)
{
    // The old meter's callbacks end before `meter_` changes, so a late one cannot show the new
    // meter's values. With null, the last name and button stay on display.
    nameObservation_.reset();
    runningObservation_.reset();
    meter_ = meter;
    if (popoverController_)
        popoverController_->setMeter(meter);
    if (!meter)
        return;
    showName();
    showRunningState();
    nameObservation_ = meter->observe(Meter::Key::name, [this](const ZEPObservedChange &) { showName(); });
    runningObservation_ =
        meter->observe(Meter::Key::running, [this](const ZEPObservedChange &) { showRunningState(); });
}

// The window and its settings popover take the name too: the window
// manager and the Windows menu list them.
void MeterWindowTitlebar::showName()
{
    // A hidden title bar hears of its size only once shown: lay out now.
    layoutButtons();
    // Needs a meter: `setMeter` calls this only after its null test, and the observation ends when
    // the meter is replaced or unset.
    window()->setWindowTitle(meter_->name());
    if (popover_)
        popover_->setWindowTitle(meter_->name());
}

void MeterWindowTitlebar::showRunningState()
{
    const bool running = meter_ && meter_->isRunning();
    // Both buttons lie on the same spot, so exactly one is hidden at a time. No meter counts as
    // paused.
    pauseButton_->setHidden(!running);
    unpauseButton_->setHidden(running);
}

void MeterWindowTitlebar::presentPopover(QWidget *button)
{
    // A return before the popover is made leaves `popover_` null, so the next click tries again.
    if (!popover_) {
        if (!meter_)
            return;
        auto controller = MeterPopoverController::popoverControllerForMeterClass(meter_->className());
        if (!controller)
            return;
        popover_ = new ZEPPopover(window());
        popover_->setWindowTitle(meter_->name());
        popoverController_ = std::move(controller);
        popoverController_->setPopover(popover_);
        popoverController_->setMeter(meter_);
        // The controller has its popover and meter before it builds the view, and the view exists
        // only after this call.
        popoverController_->loadView();
        popover_->setContentWidget(popoverController_->view());
    }
    // Beside the title bar, away from the meter and the other windows.
    const QWidget *owner = window();
    // The owner's frame is passed by itself as the one to stand beside; `otherWindowFrames` leaves
    // it out of the windows to keep clear of.
    popover_->showPlacedBy(button, [owner](QSize size, const QRect &screen) {
        return WindowPlacement::popoverFrameBeside(owner->frameGeometry(), size, screen,
                                                   MeterWindowController::otherWindowFrames(owner));
    });
}

// An ordinary close comes here twice, from `windowWillClose` and again when the companions are
// destroyed, so it has to accept a popover already closed or never made.
void MeterWindowTitlebar::closePopover()
{
    if (popoverController_) {
        popoverController_->setPopover(nullptr);
        popoverController_->setMeter(nullptr);
    }
    if (popover_)
        popover_->close();
}

void MeterWindowTitlebar::clear()
{
    if (meter_)
        MeterWindowController::clearTraces(*meter_);
}

void MeterWindowTitlebar::pause()
{
    if (meter_)
        meter_->setRunning(false);
}

void MeterWindowTitlebar::unpause()
{
    if (meter_)
        meter_->setRunning(true);
}

QColor MeterWindowTitlebar::fillColor(bool windowIsKey)
{
    return *ZEPColorExtension::colorWithHexRGB(windowIsKey ? QStringLiteral("292a2a") : QStringLiteral("181919"));
}

// Drawn y-up like the rest of the meter's geometry: maxY is the top edge.
QPainterPath MeterWindowTitlebar::outline(const QRectF &bounds)
{
    // `k` is about 0.5523 times `r`, the control distance at which a cubic curve comes close to a
    // quarter circle. Change them together: a radius of 5 needs about 2.76. The lower corners stay
    // square.
    const double r = 3.25, k = 1.79491;
    const double x = bounds.x(), y = bounds.y(), maxX = bounds.right(), maxY = bounds.bottom();
    QPainterPath path;
    path.moveTo(x, maxY - r);
    path.cubicTo(x, maxY - r + k, x + r - k, maxY, x + r, maxY);
    path.lineTo(maxX - r, maxY);
    path.cubicTo(maxX - r + k, maxY, maxX, maxY - r + k, maxX, maxY - r);
    path.lineTo(maxX, y);
    path.lineTo(x, y);
    path.closeSubpath();
    return path;
}

void MeterWindowTitlebar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Together these two steps map y to height minus y: in a bar 22 high, the outline's 22 lands
    // on the widget's 0.
    painter.translate(0, height());
    painter.scale(1, -1);
    painter.fillPath(outline(QRectF(0, 0, width(), height())), fillColor(isActiveWindow()));
}

void MeterWindowTitlebar::layoutButtons()
{
    // In a bar 480 by 22 the buttons stand at y 4, with clear at x 459, pause and unpause at 441
    // and the popover's at 423, a step of 18 each.
    const int y = (height() - buttonSide) / 2;
    int x = width() - 7 - buttonSide;
    clearButton_->move(x, y);
    x -= buttonSide + buttonGap;
    pauseButton_->move(x, y);
    unpauseButton_->move(x, y);
    x -= buttonSide + buttonGap;
    popoverButton_->move(x, y);
    // Comes last, because the title's room ends at the popover button's new place.
    layoutTitle();
}

// Centred over the window where the name has room, else moved into the
// room between the buttons, and shortened with "…" only when even that is
// too small: a title cut at both ends by the buttons reads as another name.
void MeterWindowTitlebar::layoutTitle()
{
    const QString name = meter_ ? meter_->name() : QString();
    // QRect's `right` is the last column inside the rectangle, hence the 1.
    const int left = windowButtons_->geometry().right() + 1 + titleMargin;
    const int right = popoverButton_->x() - titleMargin;
    const int room = std::max(0, right - left);
    const QFontMetrics metrics(titleLabel_->font());
    const QString shown =
        metrics.horizontalAdvance(name) <= room ? name : metrics.elidedText(name, Qt::ElideRight, room);
    const int textWidth = std::min(room, metrics.horizontalAdvance(shown));
    // With a width of 300, `left` 70 and `right` 237, a name 166 wide would be centred at 67 and
    // is moved to 70. The inner `max` keeps the upper bound from falling below the lower one,
    // which `std::clamp` does not allow, when the buttons leave no room.
    const int x = std::clamp((width() - textWidth) / 2, left, std::max(left, right - textWidth));
    titleLabel_->setText(shown);
    titleLabel_->setGeometry(x, 0, textWidth, height());
}

void MeterWindowTitlebar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutButtons();
}

void MeterWindowTitlebar::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::ActivationChange)
        update(); // the fill follows the key state
    QWidget::changeEvent(event);
}

// The window manager moves the window when it can; without one the title
// bar moves it by hand.
void MeterWindowTitlebar::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    QWindow *handle = window()->windowHandle();
    // True when there is no platform window yet or the system move is refused; only then does
    // `mouseMoveEvent` act.
    manualMove_ = !handle || !handle->startSystemMove();
    if (auto *meterWindow = qobject_cast<MeterWindow *>(window()); meterWindow && !manualMove_)
        meterWindow->userBeganMove();
    // The pointer keeps its place on the window: pressed at (530, 310) with the window at (500,
    // 300), the offset is (30, 10), and a pointer at (600, 350) puts the window at (570, 340).
    moveOffset_ = event->globalPosition().toPoint() - window()->pos();
}

void MeterWindowTitlebar::mouseMoveEvent(QMouseEvent *event)
{
    if (manualMove_ && (event->buttons() & Qt::LeftButton))
        window()->move(event->globalPosition().toPoint() - moveOffset_);
}

void MeterWindowTitlebar::mouseReleaseEvent(QMouseEvent *event)
{
    manualMove_ = false;
    QWidget::mouseReleaseEvent(event);
}
