/*
 * Sets the OpenGL state for drawing a trace's lines; smoothing needs the blending, since it
 * softens edges through their alpha.
 */
#include "meters/layers/base/TraceGLLayer.h"

#include <QColor>
#include <QOpenGLFunctions_2_1>

QOpenGLFunctions_2_1 *TraceGLLayerBase::beginTraceDrawing(const QColor &color)
{
    QOpenGLFunctions_2_1 *f = gl();
    blendOver();
    f->glEnable(GL_LINE_SMOOTH);
    f->glHint(GL_LINE_SMOOTH_HINT, GL_DONT_CARE);
    f->glColor4f(float(color.redF()), float(color.greenF()), float(color.blueF()), float(color.alphaF()));
    return f;
}
