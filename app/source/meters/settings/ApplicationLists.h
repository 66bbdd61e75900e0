#pragma once

#include "foundation/observation/ZEPObservable.h"
#include "foundation/observation/ZEPObservableList.h"
#include "foundation/observation/ZEPObservations.h"
#include "meters/settings/DefaultsKey.h"
#include "meters/settings/MeterSettingsProvider.h"

#include <QByteArray>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <memory>
#include <vector>

class Ballistic;
class Bundle;
class Gradient;
class GradientStop;
class ZEPUserDefaults;

/*
    The application's three shared lists: ballistics, gradients and
    bundles. Traces refer to their entries by identifier (ballistics,
    gradients) or by a bundle descriptor, and find them again through the
    look-ups here (the lists serve as the installed MeterSettingsProvider).

    Start-up calls `load` (factory resources, then the user's entries),
    `install`, and `validateBundlesForAudioDevices` again on every
    "ZEPAudioDeviceDevicesChanged" after moving to the main thread. Every
    insertion or removal, and every observed edit of a stored entry,
    rewrites its user default at once: "ballistics" and "gradients" (the
    custom entries only) and "bundles" (all). The older keys "Ballistics"
    and "Gradients" are read when the current ones are absent, never written.

    Custom ballistics and gradients get unique identifiers when they enter
    the list and when they are renamed (a clash gains " 2", " 3" ...), so
    the look-ups, which take the first match, always find the one meant.

    The lists announce insertions and removals of "ballistics",
    "gradients" and "bundles", loaded entries included, with their
    indexes and entries. Main thread only.
*/
class ApplicationLists : public ZEPObservable, public MeterSettingsProvider
{
public:
    using Ballistics = std::vector<std::shared_ptr<Ballistic>>;
    using Gradients = std::vector<std::shared_ptr<Gradient>>;
    using Bundles = std::vector<std::shared_ptr<Bundle>>;

    // The observed lists, each stored in the user defaults under its key.
    struct Key
    {
        static inline const QString &ballistics = DefaultsKey::ballistics;
        static inline const QString &gradients = DefaultsKey::gradients;
        static inline const QString &bundles = DefaultsKey::bundles;
    };

    // Empty lists storing into `defaults` (which must outlive the lists).
    explicit ApplicationLists(ZEPUserDefaults &defaults);
    ~ApplicationLists() override;
    ApplicationLists(const ApplicationLists &) = delete;
    ApplicationLists &operator=(const ApplicationLists &) = delete;

    // Fills the empty lists: the factory property lists at the two paths
    // (a missing or unreadable file gives no factory entries), the user's
    // ballistics, gradients and bundles, the surround network bundles when
    // the stored list predates them, then the device bundles.
    void load(const QString &factoryBallisticsPath = QStringLiteral(":/app/ballistics"),
              const QString &factoryGradientsPath = QStringLiteral(":/app/gradients"));
    // Makes these lists the look-up traces use (`uninstall` on destruction).
    void install() const noexcept;

    // The registered value of "bundles": the network and player bundles.
    static QVariantList defaultBundles();

    quint64 countOfBallistics() const noexcept { return ballistics_.count(); }
    const Ballistics &ballistics() const noexcept { return ballistics_.elements(); }
    // Null beyond the list.
    std::shared_ptr<Ballistic> objectInBallisticsAtIndex(quint64 index) const;
    // Inserts (an index beyond the end appends); a custom ballistic is made
    // unique, observed and stored.
    void insertObject(const std::shared_ptr<Ballistic> &ballistic, quint64 index);
    // Removes (nothing beyond the list); a custom one stops being observed
    // and the stored list is rewritten.
    void removeObjectFromBallisticsAtIndex(quint64 index);

    quint64 countOfGradients() const noexcept { return gradients_.count(); }
    const Gradients &gradients() const noexcept { return gradients_.elements(); }
    std::shared_ptr<Gradient> objectInGradientsAtIndex(quint64 index) const;
    void insertObject(const std::shared_ptr<Gradient> &gradient, quint64 index);
    void removeObjectFromGradientsAtIndex(quint64 index);

    quint64 countOfBundles() const noexcept { return bundles_.count(); }
    const Bundles &bundles() const noexcept { return bundles_.elements(); }
    std::shared_ptr<Bundle> objectInBundlesAtIndex(quint64 index) const;
    // -1 when the bundle is not in the list.
    qint64 indexOfObjectInBundles(const Bundle *bundle) const noexcept;
    // Every bundle is observed and stored.
    void insertObject(const std::shared_ptr<Bundle> &bundle, quint64 index);
    void removeObjectFromBundlesAtIndex(quint64 index);

    // MeterSettingsProvider: the first entry whose identifier (else, entry
    // by entry, legacy identifier) equals the string; null when none.
    std::shared_ptr<Ballistic> ballisticForIdentifier(const QString &identifier) const override;
    std::shared_ptr<Gradient> gradientForIdentifier(const QString &identifier) const override;
    // The bundle of the descriptor: by identifier, else by its description
    // among the enabled sources' bundles, the default source first.
    std::shared_ptr<Bundle> bundleForBundleDescriptor(const QVariantMap &descriptor) const override;

    std::shared_ptr<Bundle> bundleForIdentifier(const QString &identifier) const;
    // The descriptor of a bundle; empty for none.
    static QVariantMap bundleDescriptorForBundle(const Bundle *bundle);

    // Older documents' channel selections. A channel set (an index set in
    // a non-keyed archive) of two indexes gives a stereo bundle; a set of
    // the left or the right channel id alone gives that side's bundle;
    // anything else, unreadable bytes included, none. A list of channels
    // always gives none. A channel id gives the left or right bundle
    // (1161573185 left, 1094464325 right), else none.
    std::shared_ptr<Bundle> bundleForInputChannelSet(const QByteArray &archive) const override;
    std::shared_ptr<Bundle> bundleForInputChannels(const QVariantList &channels) const override;
    std::shared_ptr<Bundle> bundleForLegacyChannelIndex(quint64 channelID) const override;

    // Appends default bundles (channel 1; 2 and 1+2 for two or more
    // channels; 1-6 for six or more) for each input device that has none,
    // and those of a stereo device for the stored input device
    // ("inputDeviceUID") when it is absent and has none, then stores the
    // list.
    void validateBundlesForAudioDevices();

    // Rewrite the stored lists.
    void updateCustomBallistics();
    void updateCustomGradients();
    void updateBundles();

    // Follow the edits that change a stored entry.
    void beginObservingBallistic(Ballistic &ballistic);
    void endObservingBallistic(Ballistic &ballistic);
    void beginObservingGradient(Gradient &gradient);
    void endObservingGradient(Gradient &gradient);
    void beginObservingGradientStop(GradientStop &stop);
    void endObservingGradientStop(GradientStop &stop);
    void beginObservingBundle(Bundle &bundle);
    void endObservingBundle(Bundle &bundle);

    // The identifier unchanged when no other entry of the list has it,
    // else with the first free " 2", " 3" ... appended.
    QString uniqueBallisticIdentifier(const QString &identifier, const Ballistic *except = nullptr) const;
    QString uniqueGradientIdentifier(const QString &identifier, const Gradient *except = nullptr) const;

private:
    // What differs between the lists: the stored key's rewrite and the
    // edits followed.
    template <class T>
    struct ListSteps
    {
        void (ApplicationLists::*update)();
        void (ApplicationLists::*beginObserving)(T &);
        void (ApplicationLists::*endObserving)(T &);
    };
    template <class T>
    void insertEntry(ZEPObservableList<T> &list, const std::shared_ptr<T> &entry, quint64 index,
                     const ListSteps<T> &steps);
    template <class T>
    void removeEntry(ZEPObservableList<T> &list, quint64 index, const ListSteps<T> &steps);
    // Appends an entry read at start-up (stored already): announced and
    // followed, not stored again.
    template <class T>
    void appendLoaded(ZEPObservableList<T> &list, const std::shared_ptr<T> &entry, const ListSteps<T> &steps);
    static const ListSteps<Ballistic> ballisticSteps;
    static const ListSteps<Gradient> gradientSteps;
    static const ListSteps<Bundle> bundleSteps;

    void loadBallistics(const QString &factoryPath);
    void loadGradients(const QString &factoryPath);
    void loadBundles();
    void addSurroundNetworkBundles();
    // The bundle for the descriptor {"description": description}; none for
    // an empty description.
    std::shared_ptr<Bundle> bundleForDescription(const QString &description) const;
    void addDefaultBundles(const QString &deviceUID, qint64 inputChannels);
    void addBundlesForAbsentStoredInput();
    static constexpr qint64 assumedAbsentInputChannels = 2;
    Bundles candidateBundles() const;
    QVariantList storedList(const QString &key, const QString &olderKey) const;
    void store(const QVariant &value, const QString &key);

    ZEPUserDefaults &defaults_;
    ZEPObservableList<Ballistic> ballistics_{*this, Key::ballistics};
    ZEPObservableList<Gradient> gradients_{*this, Key::gradients};
    ZEPObservableList<Bundle> bundles_{*this, Key::bundles};
    // Declared last: the observations end before anything they use goes.
    ZEPObservations observations_;
};
