/*
 * Edits the stops of a gradient through a strip of markers it paints and a set of controls it
 * creates for others to lay out. setGradient() drops the old state, observes the new gradient and
 * refreshes; a mouse press chooses a marker or midpoint, and select() brings the controls in line.
 * The edit handlers write into the stop or the gradient, and the observations lead back to a
 * repaint. Each of these handlers checks isEditable() itself, so the stops of a read-only gradient
 * can be selected and inspected but not changed.
 */
#include "preferences/GradientsPreferencesPaneStopsView.h"

#include "meters/layers/base/GradientLayer.h"
#include "meters/settings/Gradient.h"
#include "meters/settings/GradientStop.h"
#include "ui/settings/ZEPSettingNumberText.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

#include <algorithm>
#include <cmath>

namespace {

// Both axes are centre positions. Markers reach from -0.5 to 20.5 and midpoint diamonds from 0 to
// 9, so they overlap when their heights are close, and painting and hit testing must agree on
// which lies on top.
constexpr double markerAxisX = 10;
constexpr QSizeF markerSize(21, 13);
constexpr double midpointAxisX = 4.5;
constexpr double midpointSize = 9;

QRectF centredRect(QPointF centre, QSizeF size)
{
    return {centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(), size.height()};
}

QColor colourOf(const GradientStop &stop)
{
    return QColor::fromRgbF(float(stop.red()), float(stop.green()), float(stop.blue()), float(stop.alpha()));
}

// The level field shows hundredths of a decibel: finer than anyone sets a
// colour's level by hand, and without the noise of levels stored as floats
// ("-6", not "-6.000004").
constexpr double levelFieldSteps = 100;

QString decibelText(double level)
{
    // Level 0 gives minus infinity, which is caught before the rounding. Level 0.5 gives -6.0206,
    // rounded by way of -602 to "-6.02".
    const double decibels = 20 * std::log10(level);
    if (std::isinf(decibels))
        return QStringLiteral("-∞");
    const double shown = std::round(decibels * levelFieldSteps) / levelFieldSteps;
    // 15 digits give the rounded value exactly as written; none shows "-0".
    return ZEPSettingNumberText::format(shown == 0 ? 0.0 : shown, 15);
}

// The colour well's look: the colour itself, flat inside a thin frame. A
// background alone leaves the button's own shading over it, which pales
// the colour; a border of its own makes the style draw the box plainly.
QString wellStyle(const QColor &colour)
{
    // HexArgb writes the alpha into the name as well, so a translucent stop gives a translucent
    // well.
    return QStringLiteral("QPushButton { background-color: %1; border: 1px solid palette(mid); }")
        .arg(colour.name(QColor::HexArgb));
}

} // namespace

GradientsPreferencesPaneStopsView::GradientsPreferencesPaneStopsView(QWidget *parent)
    : QWidget(parent),
      addStopButton_(new QPushButton(QStringLiteral("+"))),
      stopLevelText_(new QLineEdit),
      stopColorWell_(new QPushButton),
      colorPanel_(new QColorDialog(this)),
      stopBlendButton_(new QCheckBox(tr("Blend"))),
      stopRemoveButton_(new QPushButton(QStringLiteral("−")))
{
    setMinimumSize(int(markerSize.width()) + 2, 200);
    colorPanel_->setOption(QColorDialog::ShowAlphaChannel);
    // Without buttons there is nothing to confirm: the panel stays open and each change of its
    // colour goes to the stop at once.
    colorPanel_->setOption(QColorDialog::NoButtons);
    connect(addStopButton_, &QPushButton::clicked, this, &GradientsPreferencesPaneStopsView::addStop);
    connect(stopLevelText_, &QLineEdit::editingFinished, this, &GradientsPreferencesPaneStopsView::levelDidChange);
    connect(stopColorWell_, &QPushButton::clicked, colorPanel_, &QColorDialog::show);
    connect(colorPanel_, &QColorDialog::currentColorChanged, this, &GradientsPreferencesPaneStopsView::colorDidChange);
    // clicked comes from the user only, unlike toggled, which setChecked() also emits. Thus
    // updateControls() can set the box without writing to the gradient.
    connect(stopBlendButton_, &QCheckBox::clicked, this, &GradientsPreferencesPaneStopsView::blendDidChange);
    connect(stopRemoveButton_, &QPushButton::clicked, this, &GradientsPreferencesPaneStopsView::removeStop);
    updateControls();
}

GradientsPreferencesPaneStopsView::~GradientsPreferencesPaneStopsView() = default;

void GradientsPreferencesPaneStopsView::setGradient(const std::shared_ptr<Gradient> &gradient)
{
    // The old observations go first, so none of them can act on the new gradient. Passing the
    // gradient already shown still drops the selection, and null leaves the strip empty with its
    // controls disabled.
    observations_.clear();
    selection_ = {};
    gradient_ = gradient;
    observeGradient();
    updateControls();
    update();
}

// Follows the stop list and each stop in it. observations_ has to be empty on entry, as both
// callers see to, or every callback would be registered twice.
void GradientsPreferencesPaneStopsView::observeGradient()
{
    if (!gradient_)
        return;
    observations_.observe(*gradient_, Gradient::Key::stops, [this](const ZEPObservedChange &) {
        // A new stop list: follow its stops and start without a selection.
        observations_.clear();
        selection_ = {};
        observeGradient();
        updateControls();
        update();
    });
    for (const auto &stop : gradient_->stops()) {
        observations_.observe(*stop,
                              {GradientStop::Key::level, GradientStop::Key::midpoint, GradientStop::Key::red,
                               GradientStop::Key::green, GradientStop::Key::blue, GradientStop::Key::alpha,
                               GradientStop::Key::blend},
                              [this](const ZEPObservedChange &) { update(); });
        // A second observer of the level keeps the text field current while the marker is dragged.
        // It acts for the selected stop only; the raw pointer is merely compared, so the callback
        // neither keeps the stop alive nor reads from it.
        observations_.observe(*stop, GradientStop::Key::level, [this, raw = stop.get()](const ZEPObservedChange &) {
            if (selection_.kind == Selection::Kind::Stop && selection_.stop.get() == raw)
                showLevel();
        });
    }
}

void GradientsPreferencesPaneStopsView::select(Selection selection)
{
    selection_ = std::move(selection);
    updateControls();
    update();
}

bool GradientsPreferencesPaneStopsView::isEditable() const
{
    return gradient_ && gradient_->isCustom();
}

bool GradientsPreferencesPaneStopsView::isInterior(const GradientStop &stop) const
{
    // Compared exactly: only levels of precisely 0 and 1 count as the ends of the gradient, and
    // 0.999 is still interior. The ends can be recoloured, but not moved or removed.
    return stop.level() != 0 && stop.level() != 1;
}

// Needs a selected stop. Setting the text from code does not emit editingFinished, so this never
// comes back as an edit.
void GradientsPreferencesPaneStopsView::showLevel()
{
    stopLevelText_->setText(decibelText(selection_.stop->level()));
}

void GradientsPreferencesPaneStopsView::updateControls()
{
    const bool editable = isEditable();
    addStopButton_->setEnabled(editable);
    // A selected midpoint counts as no stop here, although selection_ holds the stop it belongs
    // to: the field is cleared, the well turns transparent and only the add button can stay
    // enabled.
    const GradientStop *stop = selection_.kind == Selection::Kind::Stop ? selection_.stop.get() : nullptr;
    const bool interior = stop && isInterior(*stop);
    stopLevelText_->setEnabled(editable && interior);
    stopLevelText_->setReadOnly(!(editable && interior));
    stopColorWell_->setEnabled(editable && stop);
    // At level 1 the stop is the top end, with nothing above it to blend towards.
    stopBlendButton_->setEnabled(editable && stop && stop->level() != 1);
    stopRemoveButton_->setEnabled(editable && interior);
    const QColor colour = stop ? colourOf(*stop) : QColor(Qt::transparent);
    stopColorWell_->setStyleSheet(wellStyle(colour));
    {
        // setCurrentColor() emits currentColorChanged, which would run colorDidChange() and write
        // the shown colour back into the stop. The blocker prevents that and ends with this block.
        const QSignalBlocker quiet(colorPanel_);
        colorPanel_->setCurrentColor(colour);
    }
    stopBlendButton_->setChecked(stop && stop->blend());
    if (stop)
        showLevel();
    else
        stopLevelText_->clear();
}

void GradientsPreferencesPaneStopsView::addStop()
{
    if (!isEditable() || gradient_->countOfStops() == 0)
        return;
    // A selected midpoint serves as well, since it carries its stop. With no selection the new
    // stop goes after the first one.
    const std::shared_ptr<GradientStop> before = selection_.stop ? selection_.stop : gradient_->firstStop();
    const std::shared_ptr<GradientStop> after = gradient_->stopFollowingStop(before.get());
    auto stop = GradientStop::gradientStop();
    // Halfway in level, not in height: between 0 and 1 the new stop gets 0.5. If nothing follows,
    // it goes to half the level of the chosen stop, so from 1 it also lands on 0.5.
    stop->setLevel(after ? before->level() + (after->level() - before->level()) / 2 : before->level() / 2);
    stop->setMidpoint(0.5);
    stop->setBlend(true);
    // The new stop starts with the colour of the stop it was derived from.
    stop->setRed(before->red());
    stop->setGreen(before->green());
    stop->setBlue(before->blue());
    stop->setAlpha(before->alpha());
    // Added last, with all its values set, so observers of the list meet a finished stop. The
    // observer in observeGradient() then clears the selection, so the new stop is not selected.
    gradient_->addStopsObject(stop);
}

void GradientsPreferencesPaneStopsView::levelDidChange()
{
    // editingFinished also arrives when the field loses focus, not just on Return, so the state is
    // checked again here.
    if (!isEditable() || selection_.kind != Selection::Kind::Stop || !isInterior(*selection_.stop))
        return;
    // No finite number, no change: a NaN level would break the stops' order.
    // The shown text sent back unchanged keeps the level it rounds.
    if (stopLevelText_->text() == decibelText(selection_.stop->level()))
        return;
    const std::optional<double> decibels = ZEPSettingNumberText::parse(stopLevelText_->text());
    if (!decibels) {
        showLevel();
        return;
    }
    // Values above 0 dB are cut to 0, which keeps the level at 1 or below: "-20" gives 0.1 and "6"
    // gives 1.
    selection_.stop->setLevel(std::pow(10.0, std::min(*decibels, 0.0) / 20));
}

void GradientsPreferencesPaneStopsView::colorDidChange(const QColor &colour)
{
    if (!isEditable() || selection_.kind != Selection::Kind::Stop)
        return;
    const QColor rgb = colour.toRgb();
    GradientStop &stop = *selection_.stop;
    stop.setRed(double(rgb.redF()));
    stop.setGreen(double(rgb.greenF()));
    stop.setBlue(double(rgb.blueF()));
    stop.setAlpha(double(rgb.alphaF()));
    // Set by hand because the observers of a stop's colour only repaint the strip; they do not
    // refresh the controls.
    stopColorWell_->setStyleSheet(wellStyle(colour));
}

void GradientsPreferencesPaneStopsView::blendDidChange()
{
    // By the time clicked arrives the box has already changed, so isChecked() is the new state.
    if (isEditable() && selection_.kind == Selection::Kind::Stop)
        selection_.stop->setBlend(stopBlendButton_->isChecked());
}

void GradientsPreferencesPaneStopsView::removeStop()
{
    // The end stops are refused, so the gradient keeps its limits. After a removal the list
    // observer resets the selection and disables the stop controls.
    if (isEditable() && selection_.kind == Selection::Kind::Stop && isInterior(*selection_.stop))
        gradient_->removeStopsObject(selection_.stop.get());
}

// Positions count upwards and y downwards, hence the subtraction. Rounding keeps the markers on
// whole pixel steps: in an area 200 high, position 0.25 lies 150 below its top edge.
double GradientsPreferencesPaneStopsView::yForLevel(double level) const
{
    const double height = this->height() - 2 * stopAreaInset;
    return stopAreaInset + height - std::round(height * GradientLayer::positionForLevel(level));
}

// Undoes the flip of yForLevel() but yields a position, not a level, and does not round. Outside
// the stop area the result is below 0 or above 1, so the drag methods clamp it before turning it
// into a level.
double GradientsPreferencesPaneStopsView::positionForY(double y) const
{
    const double height = this->height() - 2 * stopAreaInset;
    return (stopAreaInset + height - y) / height;
}

QPointF GradientsPreferencesPaneStopsView::markerCentre(const GradientStop &stop) const
{
    return {markerAxisX, yForLevel(stop.level())};
}

QPointF GradientsPreferencesPaneStopsView::midpointCentre(const GradientStop &stop) const
{
    // The midpoint is a fraction of the difference in level, applied before the level is turned
    // into a height: levels 0.2 and 0.6 with midpoint 0.25 give level 0.3. Without a following
    // stop the point falls on the height of the stop itself.
    const auto following = gradient_ ? gradient_->stopFollowingStop(&stop) : nullptr;
    const double next = following ? following->level() : stop.level();
    return {midpointAxisX, yForLevel(stop.level() + (next - stop.level()) * stop.midpoint())};
}

void GradientsPreferencesPaneStopsView::mousePressEvent(QMouseEvent *event)
{
    const QPointF point = event->position();
    Selection hit;
    if (gradient_) {
        // Each diamond lies over its own stop's marker and under the next.
        const auto &stops = gradient_->stops();
        // Runs against the painting order, so the item drawn on top wins, and the first hit ends
        // the loop. The last stop has no diamond and is tested by its marker alone. A press that
        // hits nothing leaves the empty selection, which deselects.
        for (auto stop = stops.rbegin(); stop != stops.rend() && hit.kind == Selection::Kind::None; ++stop) {
            if (gradient_->stopFollowingStop(stop->get())
                && centredRect(midpointCentre(**stop), {midpointSize, midpointSize}).contains(point))
                hit = {Selection::Kind::Midpoint, *stop};
            else if (centredRect(markerCentre(**stop), markerSize).contains(point))
                hit = {Selection::Kind::Stop, *stop};
        }
    }
    select(hit);
}

void GradientsPreferencesPaneStopsView::mouseMoveEvent(QMouseEvent *event)
{
    // Relies on the preceding press having set the selection. The position is absolute, so the
    // item jumps to the pointer's height instead of keeping the distance at which it was gripped.
    if (!isEditable() || !(event->buttons() & Qt::LeftButton) || !selection_.stop)
        return;
    const double position = positionForY(event->position().y());
    if (selection_.kind == Selection::Kind::Stop)
        dragStop(*selection_.stop, position);
    else if (selection_.kind == Selection::Kind::Midpoint)
        dragMidpoint(*selection_.stop, position);
}

void GradientsPreferencesPaneStopsView::dragStop(GradientStop &stop, double position)
{
    if (!isInterior(stop))
        return;
    // The limits of 0.01 and 0.99 keep the pointer's level short of both ends. The neighbours then
    // narrow it, so stops can meet but not pass each other: between levels 0.2 and 0.5, a pointer
    // at 0.7 gives 0.5.
    double level = GradientLayer::levelForPosition(std::clamp(position, 0.01, 0.99));
    if (const auto preceding = gradient_->stopPrecedingStop(&stop))
        level = std::max(level, preceding->level());
    if (const auto following = gradient_->stopFollowingStop(&stop))
        level = std::min(level, following->level());
    stop.setLevel(level);
}

void GradientsPreferencesPaneStopsView::dragMidpoint(GradientStop &stop, double position)
{
    const auto following = gradient_->stopFollowingStop(&stop);
    // Between two stops of one level there is no fraction to set.
    if (!following || following->level() == stop.level())
        return;
    const double level = GradientLayer::levelForPosition(std::clamp(position, 0.0, 1.0));
    // The reverse of midpointCentre(): with stops at 0.2 and 0.6, a pointer at level 0.3 gives
    // (0.3 - 0.2) / 0.4 = 0.25. The test above keeps the divisor from being 0.
    stop.setMidpoint((level - stop.level()) / (following->level() - stop.level()));
}

void GradientsPreferencesPaneStopsView::paintEvent(QPaintEvent *)
{
    if (!gradient_)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Each stop is drawn with its diamond directly after its marker, and later stops cover earlier
    // ones. mousePressEvent() searches in the opposite order, so a change here needs one there.
    for (const auto &stop : gradient_->stops()) {
        const bool stopSelected = selection_.kind == Selection::Kind::Stop && selection_.stop == stop;
        const QRectF marker = centredRect(markerCentre(*stop), markerSize);
        QPainterPath tag;
        tag.moveTo(marker.left(), marker.center().y());
        // The slanted tip takes the width less the height, 21 - 13 = 8, which leaves a square body
        // of 13.
        tag.lineTo(marker.left() + marker.width() - marker.height(), marker.top());
        tag.lineTo(marker.topRight());
        tag.lineTo(marker.bottomRight());
        tag.lineTo(marker.left() + marker.width() - marker.height(), marker.bottom());
        tag.closeSubpath();
        painter.setPen(Qt::black);
        painter.setBrush(stopSelected ? Qt::black : Qt::white);
        painter.drawPath(tag);
        // Starts 1.5 inside the body, at 8 + 1.5 = 9.5, and is 10 wide, so a margin of 1.5 remains
        // on all four sides and the black or white of the selection shows around the colour.
        painter.fillRect(QRectF(marker.left() + 9.5, marker.top() + 1.5, 10, 10), colourOf(*stop));
        if (!gradient_->stopFollowingStop(stop.get()))
            continue;
        const bool midpointSelected = selection_.kind == Selection::Kind::Midpoint && selection_.stop == stop;
        const QPointF centre = midpointCentre(*stop);
        const double half = midpointSize / 2;
        const QPolygonF diamond{QPointF(centre.x() - half, centre.y()), QPointF(centre.x(), centre.y() - half),
                                QPointF(centre.x() + half, centre.y()), QPointF(centre.x(), centre.y() + half)};
        painter.setBrush(midpointSelected ? Qt::black : Qt::white);
        painter.drawPolygon(diamond);
    }
}
