#pragma once

#include "foundation/observation/ZEPObservable.h"

#include <QStringList>
#include <QVariantMap>

#include <memory>

class Gradient;

/*
    One stop of a Gradient: a colour (calibrated RGB components and alpha,
    0 to 1) at a level (linear amplitude, 0 to 1), the `midpoint` (fraction
    of the way to the next stop where the colour steps or reaches the even
    mix) and whether it `blend`s towards the next stop.

    Every setter announces its key ("red" ... "blend"); the gradient that
    holds the stop follows them. Only `setMidpoint` clamps (to 0-1, NaN
    gives 1). Main thread.
*/
class GradientStop : public ZEPObservable
{
public:
    struct Key
    {
        static inline const QString red = QStringLiteral("red");
        static inline const QString green = QStringLiteral("green");
        static inline const QString blue = QStringLiteral("blue");
        static inline const QString alpha = QStringLiteral("alpha");
        static inline const QString level = QStringLiteral("level");
        static inline const QString midpoint = QStringLiteral("midpoint");
        static inline const QString blend = QStringLiteral("blend");
    };

    // The plain values of a stop, as the colour look-up reads them.
    struct Values
    {
        double red = 0, green = 0, blue = 0, alpha = 0;
        double level = 0;
        double midpoint = 0;
        bool blend = false;
    };

    GradientStop() { announceOnMainThreadOnly(); }
    static std::shared_ptr<GradientStop> gradientStop() { return std::make_shared<GradientStop>(); }

    double red() const noexcept { return values_.red; }
    void setRed(double red) { setAndAnnounce(values_.red, red, Key::red); }
    double green() const noexcept { return values_.green; }
    void setGreen(double green) { setAndAnnounce(values_.green, green, Key::green); }
    double blue() const noexcept { return values_.blue; }
    void setBlue(double blue) { setAndAnnounce(values_.blue, blue, Key::blue); }
    double alpha() const noexcept { return values_.alpha; }
    void setAlpha(double alpha) { setAndAnnounce(values_.alpha, alpha, Key::alpha); }
    double level() const noexcept { return values_.level; }
    void setLevel(double level) { setAndAnnounce(values_.level, level, Key::level); }
    double midpoint() const noexcept { return values_.midpoint; }
    void setMidpoint(double midpoint);
    bool blend() const noexcept { return values_.blend; }
    void setBlend(bool blend);

    const Values &values() const noexcept { return values_; }

    // The gradient that holds the stop (not owned); set by the gradient.
    Gradient *gradient() const noexcept { return gradient_; }
    void setGradient(Gradient *gradient) noexcept { gradient_ = gradient; }

    // {"red", "green", "blue", "alpha", "level", "midpoint": numbers; "blend": boolean}.
    QVariantMap properties() const;
    // Each key present with the right type, through its setter. Colour and
    // level are kept to 0-1 (a stored NaN is ignored). The older "color"
    // key (an archived colour object) is not read.
    void setProperties(const QVariantMap &properties);

    // The seven observable keys.
    static const QStringList &keys();

private:
    Values values_;
    Gradient *gradient_ = nullptr;
};
