#pragma once

#include "foundation/observation/ZEPObservable.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>

class QAction;
class ZEPCommandGroup;

/*
    One user action that can carry a keyboard shortcut: an identifier (the
    key of the user's shortcut file), a localized title, an action sent
    along the responder chain, a default shortcut and the current one.

    A shortcut is a key code and modifier bits. The code is a 16-bit
    character, always lower case (0 = none; function keys use the codes
    0xF700 and up); the modifiers are shift 0x20000, control 0x40000,
    option 0x80000 and command 0x100000. The three key-equivalent setters
    announce "keyEquivalent", "keyEquivalentCode" and
    "keyEquivalentModifiers" to observers only on a real change; every
    other setter announces its key (the Key constants below) on each call,
    so the commands pane can follow "enabled" and "title".

    A command made while the main menu is built keeps its menu item, whose
    text shows the title and, after a tab, the shortcut; the item carries no
    Qt shortcut, so the application's own key routing decides.

    Main thread only.
*/
class ZEPCommand : public QObject, public ZEPObservable
{
public:
    static constexpr quint64 ShiftKeyMask = 0x20000;
    static constexpr quint64 ControlKeyMask = 0x40000;
    static constexpr quint64 OptionKeyMask = 0x80000;
    static constexpr quint64 CommandKeyMask = 0x100000;
    static constexpr quint64 NumericPadKeyMask = 0x200000;
    // The modifier bits that take part in matching.
    static constexpr quint64 ModifierMask = 0x1E0000;

    // The observable keys.
    struct Key
    {
        static inline const QString identifier = QStringLiteral("identifier");
        static inline const QString group = QStringLiteral("group");
        static inline const QString enabled = QStringLiteral("enabled");
        static inline const QString title = QStringLiteral("title");
        static inline const QString action = QStringLiteral("action");
        static inline const QString tag = QStringLiteral("tag");
        static inline const QString representedObject = QStringLiteral("representedObject");
        static inline const QString alternate = QStringLiteral("alternate");
        static inline const QString keyEquivalent = QStringLiteral("keyEquivalent");
        static inline const QString keyEquivalentCode = QStringLiteral("keyEquivalentCode");
        static inline const QString keyEquivalentModifiers = QStringLiteral("keyEquivalentModifiers");

        // Stored only: a command dictionary's shortcut as it ships.
        static inline const QString defaultKeyEquivalent = QStringLiteral("defaultKeyEquivalent");
        static inline const QString defaultKeyEquivalentModifiers = QStringLiteral("defaultKeyEquivalentModifiers");
    };

    // Enabled, titled "untitled", no action and no shortcut.
    ZEPCommand();
    // From a command dictionary of the "commands" resource (identifier,
    // enabled, title key, action, defaultKeyEquivalent as string or number,
    // defaultKeyEquivalentModifiers words, tag, representedObject,
    // alternate). Missing or mistyped values keep their defaults.
    explicit ZEPCommand(const QVariantMap &properties);
    ~ZEPCommand() override;

    static std::unique_ptr<ZEPCommand> command();
    static std::unique_ptr<ZEPCommand> commandWithProperties(const QVariantMap &properties);

    // Shows the current shortcut in the menu item's text; nothing without
    // an item.
    void updateMenuItem();
    // A new menu item with the command's title, action, tag, represented
    // object and alternate flag, owned by `parent`; the command keeps it as
    // its menuItem. Triggering it sends the action along the responder
    // chain with the item as sender.
    QAction *newMenuItem(QObject *parent);

    // A string (its first character, lower-cased), a number (its 16-bit
    // value) or null (no shortcut); any other value keeps the code. Holding
    // the very same value again does nothing: a string is the same only
    // when it is a copy of the held one (an equal string made elsewhere is
    // announced and held); numbers and null are the same when equal.
    void setKeyEquivalent(const QVariant &keyEquivalent);
    // Sets the code; from then on keyEquivalent is that one character.
    void setKeyEquivalentCode(quint16 code);
    void setKeyEquivalentModifiers(quint64 modifiers);

    // The current shortcut as text ("Ctrl+Shift+N", "F1", empty for none).
    QString displayString() const;

    // Triggers the command. In a menu group: when the action's target
    // validates a new item carrying the action, the menu item is triggered
    // (nothing without one). Otherwise the action goes along the responder
    // chain with the command as sender.
    void perform();

    // The setters below announce their key on every call.
    QString identifier() const { return identifier_; }
    void setIdentifier(const QString &identifier) { setAndAnnounce(identifier_, identifier, Key::identifier); }
    ZEPCommandGroup *group() const noexcept { return group_; }
    void setGroup(ZEPCommandGroup *group);
    bool enabled() const noexcept { return enabled_; }
    void setEnabled(bool enabled) { setAndAnnounce(enabled_, enabled, Key::enabled); }
    QString title() const { return title_; }
    void setTitle(const QString &title) { setAndAnnounce(title_, title, Key::title); }
    QString action() const { return action_; }
    void setAction(const QString &action) { setAndAnnounce(action_, action, Key::action); }
    qint64 tag() const noexcept { return tag_; }
    void setTag(qint64 tag) { setAndAnnounce(tag_, tag, Key::tag); }
    QVariant representedObject() const { return representedObject_; }
    void setRepresentedObject(const QVariant &object)
    {
        setAndAnnounce(representedObject_, object, Key::representedObject);
    }
    bool isAlternate() const noexcept { return alternate_; }
    void setAlternate(bool alternate) { setAndAnnounce(alternate_, alternate, Key::alternate); }
    QAction *menuItem() const;
    QVariant keyEquivalent() const { return keyEquivalent_; }
    QVariant defaultKeyEquivalent() const { return defaultKeyEquivalent_; }
    quint16 keyEquivalentCode() const noexcept { return keyEquivalentCode_; }
    quint16 defaultKeyEquivalentCode() const noexcept { return defaultKeyEquivalentCode_; }
    quint64 keyEquivalentModifiers() const noexcept { return keyEquivalentModifiers_; }
    quint64 defaultKeyEquivalentModifiers() const noexcept { return defaultKeyEquivalentModifiers_; }

    // The text of a shortcut as the desktop writes it: "Meta+Ctrl+Alt+Shift+"
    // (Ctrl for command, Alt for option, Meta for control), "Num+" with the
    // numeric-pad bit, then the key ("Return", "PgUp", "F1" .., else the
    // upper-cased character). Empty for code 0. Only the text: the stored
    // code and bits stay as they are.
    static QString displayStringForKeyCode(quint16 code, quint64 modifiers);
    // Whether the desktop keeps the shortcut for itself; only the shift,
    // control, option and command bits count, and they must match exactly.
    static bool isReservedForKeyCode(quint16 code, quint64 modifiers) noexcept;

    // The action a menu item made by newMenuItem carries; empty for other
    // items.
    static QString actionOfMenuItem(const QAction &item);

    // The key code a stored key equivalent names: a string's first
    // character lower-cased, a number's 16-bit value, else 0.
    static quint16 keyCodeForKeyEquivalent(const QVariant &keyEquivalent);
    // The modifier bits named by words ("command", "option", "shift",
    // "control") anywhere in the text.
    static quint64 modifiersForString(const QString &words);

    // Whether `value` is the very key-equivalent object `held` (see
    // setKeyEquivalent).
    static bool isSameKeyEquivalent(const QVariant &held, const QVariant &value);

private:
    QString identifier_;
    ZEPCommandGroup *group_ = nullptr;
    bool enabled_ = true;
    QString title_ = QStringLiteral("untitled");
    QString action_;
    qint64 tag_ = 0;
    QVariant representedObject_;
    bool alternate_ = false;
    QPointer<QAction> menuItem_;
    QVariant keyEquivalent_;
    QVariant defaultKeyEquivalent_;
    quint16 keyEquivalentCode_ = 0;
    quint16 defaultKeyEquivalentCode_ = 0;
    quint64 keyEquivalentModifiers_ = 0;
    quint64 defaultKeyEquivalentModifiers_ = 0;
};
