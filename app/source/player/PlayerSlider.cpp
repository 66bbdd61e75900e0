/*
 * Shows the conductor's location as a bar with a knob and turns mouse positions into new
 * locations. barWidth and seekTo are inverse mappings and must change together, or the knob would
 * jump away from the mouse. A drag stops the transport on press, seeks on every move and resumes
 * on release if it was playing. Without a conductor the bar stays at the start and seeking does
 * nothing.
 */
#include "player/PlayerSlider.h"

#include "files/formats/ZEPAudioFileReader.h"
#include "files/playback/ZEPAudioFileAudioGenerator.h"
#include "graph/ZEPConductorAudioProcessor.h"
#include "player/PlayerTransport.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

const QColor playerSliderBarColor(0x85, 0xb6, 0xcd);

} // namespace

PlayerSlider::PlayerSlider(PlayerTransport &transport, QWidget *parent)
    : QWidget(parent), transport_(transport), conductor_(transport.conductor())
{
    setObjectName(QStringLiteral("playerSlider"));
    setFixedHeight(int(knobSize));
    // Moves now arrive without a button held too, which is why mouseMoveEvent checks tracking_.
    setMouseTracking(true);
    // The transport's position moves on the render thread without
    // announcements: while it runs the bar is redrawn four times a second.
    timer_.setInterval(250);
    connect(&timer_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    if (conductor_) {
        observations_.observe(*conductor_, ZEPConductorAudioProcessor::Key::location,
                              [this](const ZEPObservedChange &) { update(); });
        observations_.observe(*conductor_, ZEPConductorAudioProcessor::Key::running,
                              [this](const ZEPObservedChange &) { runningChanged(); });
    }
}

double PlayerSlider::fileLength() const
{
    const ZEPAudioFileAudioGenerator *generator = transport_.generator();
    return generator && generator->audioFile() ? generator->audioFile()->length() : 0.0;
}

double PlayerSlider::barWidth() const
{
    const double location = conductor_ ? conductor_->location() : 0.0;
    auto f = double(float(location / fileLength()));
    // A length of 0, as with no file, makes the division infinite or not a number; the bar then
    // stays at the start.
    if (!std::isfinite(f))
        f = 0.0;
    // The knob's centre travels from half a knob inside the left edge to half a knob inside the
    // right one, so the knob is never cut off. With a knob of 12 in a width of 212, half the file
    // gives 0.5 * 200 + 6 = 106.
    return f * (width() - knobSize) + knobSize / 2;
}

void PlayerSlider::setShowKnob(bool show)
{
    // A drag that leaves the window must not shrink the knob; mouseReleaseEvent catches up on
    // that.
    if (tracking_)
        return;
    knobScale_ = show ? 1.0 : 0.2;
    update();
}

void PlayerSlider::runningChanged()
{
    const bool running = conductor_ && conductor_->isRunning();
    // A timer already running is not started again, which would put off its next tick.
    if (running && !timer_.isActive())
        timer_.start();
    else if (!running)
        timer_.stop();
    // Also after a stop, so that the final position is drawn without waiting for a tick.
    update();
}

void PlayerSlider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double middle = height() / 2.0;
    painter.fillRect(QRectF(0, middle - 1.5, width(), 3), Qt::black);
    const double bar = barWidth();
    painter.fillRect(QRectF(0, middle - 1.5, bar, 3), playerSliderBarColor);
    const double radius = knobSize / 2 * knobScale_;
    QPainterPath knob;
    knob.addEllipse(QPointF(bar, middle), radius, radius);
    painter.fillPath(knob, playerSliderBarColor);
}

void PlayerSlider::seekTo(double x)
{
    if (!conductor_)
        return;
    // Undoes barWidth: with the same sizes, x = 106 gives (106 - 6) / 200 = 0.5. Positions beyond
    // the ends are clamped, as a drag may leave the widget.
    const double f = std::clamp((x - knobSize / 2) / (width() - knobSize), 0.0, 1.0);
    conductor_->setLocation(f * fileLength());
    update();
}

void PlayerSlider::mousePressEvent(QMouseEvent *event)
{
    // Must be read before stop(), which would change the answer.
    wasPlaying_ = transport_.isRunningOrAboutTo();
    transport_.stop();
    seekTo(event->position().x());
    tracking_ = true;
}

void PlayerSlider::mouseMoveEvent(QMouseEvent *event)
{
    if (tracking_)
        seekTo(event->position().x());
}

void PlayerSlider::mouseReleaseEvent(QMouseEvent *event)
{
    if (wasPlaying_)
        transport_.playFromLocation();
    // Cleared before setShowKnob, which ignores calls while tracking.
    tracking_ = false;
    const QWidget *content = window();
    // The window's Leave event was ignored during the drag, so a release outside the window
    // shrinks the knob here.
    if (!content->rect().contains(mapTo(content, event->position().toPoint())))
        setShowKnob(false);
}

// The knob shows while the mouse is over the player's window.
void PlayerSlider::showEvent(QShowEvent *event)
{
    // Done on showing, when the widget sits in its final window. Installing the same filter again
    // on a later show does not make it run twice.
    window()->installEventFilter(this);
    QWidget::showEvent(event);
}

bool PlayerSlider::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == window()) {
        if (event->type() == QEvent::Enter)
            setShowKnob(true);
        else if (event->type() == QEvent::Leave || event->type() == QEvent::WindowDeactivate)
            setShowKnob(false);
    }
    return QWidget::eventFilter(watched, event);
}
