#pragma once

#include "audio/RenderSnapshot.h"
#include "foundation/observation/ZEPObservable.h"
#include "foundation/observation/ZEPObservableList.h"
#include "foundation/observation/ZEPObservations.h"
#include "meters/settings/GradientStop.h"

#include <QColor>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <vector>

/*
    A named colour scale over levels 0 to 1 (linear amplitudes), made of
    GradientStops kept sorted by level. Meters colour bars, needles,
    numbers and traces with `getColorRed` / `colorForLevel`.

    Stops are edited on the main thread: `addStopsObject` and
    `removeStopsObject` announce insertions and removals of "stops"; a
    change of a stop's level re-sorts at once (no "stops" change). The
    spectrogram asks for colours on the render thread while stops change:
    every edit publishes an immutable copy of the stops' values, and the
    colour look-up reads only that copy, so it is safe on any thread and
    allocates nothing.
*/
class Gradient : public ZEPObservable
{
public:
    struct Key
    {
        static inline const QString identifier = QStringLiteral("identifier");
        static inline const QString legacyIdentifier = QStringLiteral("legacyIdentifier");
        static inline const QString custom = QStringLiteral("custom");
        static inline const QString stops = QStringLiteral("stops");

        static inline const QString legacyName = QStringLiteral("name");
    };

    using Stops = std::vector<std::shared_ptr<GradientStop>>;

    // A new gradient: fresh UUID identifier, no stops, not custom.
    Gradient();
    ~Gradient() override;
    Gradient(const Gradient &) = delete;
    Gradient &operator=(const Gradient &) = delete;
    static std::shared_ptr<Gradient> gradient() { return std::make_shared<Gradient>(); }

    const QString &identifier() const noexcept { return identifier_; }
    void setIdentifier(const QString &identifier);
    const QString &legacyIdentifier() const noexcept { return legacyIdentifier_; }
    void setLegacyIdentifier(const QString &identifier);
    bool isCustom() const noexcept { return custom_; }
    void setCustom(bool custom);

    // Stops in level order (main thread).
    quint64 countOfStops() const noexcept { return stops_.count(); }
    const Stops &stops() const noexcept { return stops_.elements(); }
    // The stop itself when the gradient holds it, else null.
    std::shared_ptr<GradientStop> memberOfStops(const GradientStop *stop) const;
    void addStopsObject(const std::shared_ptr<GradientStop> &stop);
    void removeStopsObject(const GradientStop *stop);
    std::shared_ptr<GradientStop> firstStop() const;
    std::shared_ptr<GradientStop> lastStop() const;
    // Neighbours in level order; null at the ends or for a stop not held.
    std::shared_ptr<GradientStop> stopPrecedingStop(const GradientStop *stop) const;
    std::shared_ptr<GradientStop> stopFollowingStop(const GradientStop *stop) const;

    // The colour of a level. Any thread; allocates nothing.
    void getColorRed(double &red, double &green, double &blue, double &alpha, float level) const noexcept;
    QColor colorForLevel(float level) const;

    // {"identifier", "stops": the stops' dictionaries in level order}.
    QVariantMap properties() const;
    // "identifier" (else the older "name"), "legacyIdentifier", and "stops"
    // (replaces every stop without announcing "stops"); missing keys and
    // wrong types leave their field.
    void setProperties(const QVariantMap &properties);

private:
    void attach(const std::shared_ptr<GradientStop> &stop);
    void detach(GradientStop &stop);
    void sortStops();
    void publishStops();
    void publishStops(const Stops &stops);

    QString identifier_;
    QString legacyIdentifier_;
    bool custom_ = false;
    ZEPObservableList<GradientStop> stops_{*this, Key::stops};
    RenderSnapshot<std::vector<GradientStop::Values>> published_;
    // Declared last: the observations end before anything they use goes.
    ZEPObservations observations_;
};
