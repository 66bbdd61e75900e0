#include "player/PlayerHeaderView.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr double playerHeaderCornerRadius = 3.25;
// How far a corner curve's control points sit from its ends toward the
// corner: the usual cubic approximation of a quarter circle.
constexpr double playerHeaderCornerHandle = 1.79491;

// The bounds with their two top corners rounded (y downward).
QPainterPath playerHeaderOutline(const QRectF &r)
{
    const double radius = playerHeaderCornerRadius;
    const double toCorner = playerHeaderCornerHandle;
    QPainterPath path;
    path.moveTo(r.left(), r.bottom());
    path.lineTo(r.left(), r.top() + radius);
    path.cubicTo(r.left(), r.top() + radius - toCorner, r.left() + radius - toCorner, r.top(), r.left() + radius,
                 r.top());
    path.lineTo(r.right() - radius, r.top());
    path.cubicTo(r.right() - radius + toCorner, r.top(), r.right(), r.top() + radius - toCorner, r.right(),
                 r.top() + radius);
    path.lineTo(r.right(), r.bottom());
    path.closeSubpath();
    return path;
}

} // namespace

PlayerHeaderView::PlayerHeaderView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("headerView"));
}

void PlayerHeaderView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    QLinearGradient gradient(bounds.bottomLeft(), bounds.topLeft());
    gradient.setColorAt(0.0, QColor::fromRgbF(0.18f, 0.18f, 0.18f));
    gradient.setColorAt(1.0, QColor::fromRgbF(0.09f, 0.09f, 0.09f));
    painter.fillPath(playerHeaderOutline(bounds), gradient);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(QRectF(bounds.left(), bounds.bottom() - 1.0, bounds.width(), 1.0), Qt::black);
}
