#pragma once

#include <QString>
#include <QVariantMap>

#include <atomic>
#include <memory>

class ZEPAudioProcessor;
class ZEPValueMap;

/*
    How one parameter of a processor changes over a stretch of transport
    time: from `location`, for `length` (seconds), the parameter follows the
    value map's curve scaled between `minimum` and `maximum`. Outside the
    stretch the value is 0; both ends belong to it.

    A processor owns its automations and stores their `properties` in its
    settings ("automations"); it makes them again by class name with
    `automationWithClassName` and binds them with `setProcessor`.

    Threads: set-up on the main thread. `valueForLocation`,
    `normalizedValueForLocation` and the plain getters may run on the render
    thread while the main thread edits: they take no lock and allocate
    nothing.

    Subclasses register with ZEP_REGISTER_CLASS(ZEPAudioAutomation, Class),
    return their name from `className`, and pass another registered value
    map class to the protected constructor when they want one.
*/
class ZEPAudioAutomation
{
public:
    // A new automation of class T.
    template <class T = ZEPAudioAutomation>
    static std::shared_ptr<T> automation()
    {
        return std::make_shared<T>();
    }
    // A new automation of the registered class of that name; a plain
    // ZEPAudioAutomation when the name is empty or unknown.
    static std::shared_ptr<ZEPAudioAutomation> automationWithClassName(const QString &name);

    // Enabled, with a new segmented map; everything else 0 or empty.
    ZEPAudioAutomation();
    virtual ~ZEPAudioAutomation();
    ZEPAudioAutomation(const ZEPAudioAutomation &) = delete;
    ZEPAudioAutomation &operator=(const ZEPAudioAutomation &) = delete;

    // The registered class name (stored under "class").
    virtual QString className() const { return QStringLiteral("ZEPAudioAutomation"); }
    // The registered class name of the value map made at creation.
    const QString &valueMapClass() const noexcept { return valueMapClass_; }

    // A new automation of the same class with this one's properties; the
    // processor is not copied.
    std::shared_ptr<ZEPAudioAutomation> copy() const;

    // The stored dictionary; "parameterKey" is left out while it is empty.
    QVariantMap properties() const;
    // Reads the keys present; a legacy "range" replaces "location" and
    // "length". Stored minimum and maximum are taken unclamped; values
    // that are not finite numbers are ignored.
    void setProperties(const QVariantMap &properties);

    // The parameter value at that time: minimum + (maximum - minimum) x the
    // map's output; 0 outside the stretch. Render thread.
    float valueForLocation(double time) const noexcept;
    // The map's output at that time; 0 outside the stretch. Render thread.
    float normalizedValueForLocation(double time) const noexcept;

    double location() const noexcept { return location_.load(std::memory_order_relaxed); }
    void setLocation(double location) noexcept { location_.store(location, std::memory_order_relaxed); }
    double length() const noexcept { return length_.load(std::memory_order_relaxed); }
    void setLength(double length) noexcept { length_.store(length, std::memory_order_relaxed); }
    // The start is the location; moving it keeps the end.
    double start() const noexcept { return location(); }
    void setStart(double start) noexcept;
    // The end is location + length; moving it keeps the start.
    double end() const noexcept { return location() + length(); }
    void setEnd(double end) noexcept { setLength(end - location()); }

    float minimum() const noexcept { return minimum_.load(std::memory_order_relaxed); }
    // Raised to the parameter description's "minimum" when lower (with a
    // processor and a parameter key).
    void setMinimum(float minimum);
    float maximum() const noexcept { return maximum_.load(std::memory_order_relaxed); }
    // Lowered to the parameter description's "maximum" when higher.
    void setMaximum(float maximum);

    bool isEnabled() const noexcept { return enabled_.load(std::memory_order_relaxed); }
    void setEnabled(bool enabled) noexcept { enabled_.store(enabled, std::memory_order_relaxed); }

    const QString &parameterKey() const noexcept { return parameterKey_; }
    void setParameterKey(const QString &key) { parameterKey_ = key; }

    // The processor the automation belongs to; not owned.
    ZEPAudioProcessor *processor() const noexcept { return processor_; }
    void setProcessor(ZEPAudioProcessor *processor) noexcept { processor_ = processor; }

    // The curve from normalised time to normalised value; never null.
    ZEPValueMap &valueMap() const noexcept { return *valueMap_; }

protected:
    explicit ZEPAudioAutomation(const QString &valueMapClass);

private:
    // The parameter description's bound for that key ("minimum" or
    // "maximum"), when there is one.
    bool parameterBound(const QString &boundKey, double &bound) const;

    QString valueMapClass_;
    std::shared_ptr<ZEPValueMap> valueMap_;
    ZEPAudioProcessor *processor_ = nullptr;
    QString parameterKey_;
    std::atomic<double> location_{0.0};
    std::atomic<double> length_{0.0};
    std::atomic<float> minimum_{0.0f};
    std::atomic<float> maximum_{0.0f};
    std::atomic<bool> enabled_{true};
};
