#pragma once

#include "units/ZEPAudioUnitTypes.h"

#include <QString>

#include <memory>

class ZEPAudioComponentInstance;

// What a host asks for: zero fields match anything, as on the platform.
struct ZEPAudioComponentDescription
{
    quint32 componentType = 0;
    quint32 componentSubType = 0;
    quint32 componentManufacturer = 0;
    quint32 componentFlags = 0;
    quint32 componentFlagsMask = 0;
};

/*
    One kind of audio unit the process can make, found by its (type,
    subtype, manufacturer) four-character codes. Units are built into the
    framework and register themselves in their own .cpp file:

        ZEP_REGISTER_AUDIO_COMPONENT(ZEPParametricEQAudioUnit, "aufx", "pmeq", "appl", "Parametric EQ")

    Hosts find a component and make instances of it:

        const ZEPAudioComponent *component = ZEPAudioComponent::findNext(nullptr, description);
        std::unique_ptr<ZEPAudioComponentInstance> unit;
        ZEPAudioUnitStatus status = component->instanceNew(unit);

    No code is ever loaded from outside the process. Registration happens
    while the library loads; look-ups may come from any thread (not the
    render thread: they lock).
*/
class ZEPAudioComponent
{
public:
    using Factory = std::unique_ptr<ZEPAudioComponentInstance> (*)(const ZEPAudioComponent &component);

    // The first component after `previous` (null: from the first) that
    // matches; null when none does.
    static const ZEPAudioComponent *findNext(const ZEPAudioComponent *previous,
                                             const ZEPAudioComponentDescription &description);
    // Adds a component; the returned object lives as long as the process.
    static const ZEPAudioComponent *add(const ZEPAudioComponentDescription &description, const QString &name,
                                        const QString &manufacturerName, Factory factory);

    const ZEPAudioComponentDescription &description() const noexcept { return description_; }
    const QString &name() const noexcept { return name_; }
    const QString &manufacturerName() const noexcept { return manufacturerName_; }

    // A new instance in `instance`; a status other than 0 (and no
    // instance) when it cannot be made.
    [[nodiscard]] ZEPAudioUnitStatus instanceNew(std::unique_ptr<ZEPAudioComponentInstance> &instance) const;

    ZEPAudioComponent(const ZEPAudioComponentDescription &description, const QString &name,
                      const QString &manufacturerName, Factory factory);
    ZEPAudioComponent(const ZEPAudioComponent &) = delete;
    ZEPAudioComponent &operator=(const ZEPAudioComponent &) = delete;

private:
    bool matches(const ZEPAudioComponentDescription &description) const noexcept;

    ZEPAudioComponentDescription description_;
    QString name_;
    QString manufacturerName_;
    Factory factory_;
};

#define ZEP_REGISTER_AUDIO_COMPONENT(Class, type, subType, manufacturer, name)                                         \
    namespace {                                                                                                        \
    [[maybe_unused]] const ZEPAudioComponent *const zepComponent_##Class =                                             \
        ZEPAudioComponent::add({ZEPFourCharCode(type), ZEPFourCharCode(subType), ZEPFourCharCode(manufacturer), 0, 0}, \
                               QStringLiteral(name), QStringLiteral("ZEPCore"),                                        \
                               [](const ZEPAudioComponent &component) -> std::unique_ptr<ZEPAudioComponentInstance> {  \
                                   return std::make_unique<Class>(component);                                          \
                               });                                                                                     \
    }
