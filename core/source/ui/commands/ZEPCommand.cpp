/*
 * Holds one user action with its shortcut, writes the shortcut as text and sends the action along
 * the responder chain. The key equivalent and the key code describe the same key: setKeyEquivalent
 * derives the code and hands it to setKeyEquivalentCode, which may write the key equivalent back.
 * The code and modifier setters store the value, refresh the menu item's text and then tell
 * observers. The menu item belongs to its parent object; the command only watches it.
 */
#include "ui/commands/ZEPCommand.h"

#include "foundation/archives/ZEPPropertyList.h"
#include "foundation/text/ZEPLocalizedString.h"
#include "ui/application/ZEPEventExtension.h"
#include "ui/commands/ZEPCommandGroup.h"
#include "ui/commands/ZEPResponder.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>

namespace {

// newMenuItem and perform store the action under this property name, and actionOfMenuItem reads it
// back.
constexpr char actionProperty[] = "ZEPAction";

quint16 lowerCase(QChar character) noexcept
{
    return character.toLower().unicode();
}

constexpr quint64 S = ZEPCommand::ShiftKeyMask;
constexpr quint64 C = ZEPCommand::ControlKeyMask;
constexpr quint64 O = ZEPCommand::OptionKeyMask;
constexpr quint64 M = ZEPCommand::CommandKeyMask;

// Shortcuts the desktop keeps: a key code with one exact modifier set.
constexpr struct
{
    quint16 code;
    quint64 modifiers;
} reservedShortcuts[] = {
    {9, S},           {9, C},          {9, C | S},      {9, M},
    {9, M | S},       {13, 0},         {27, 0},         {27, M | O},
    {32, M},          {32, M | O},     {32, M | C},     {32, M | S},
    {32, M | O | C},  {32, M | O | S}, {32, M | C | S}, {32, M | O | C | S},
    {43, M | O},      {45, M | O},     {47, M | O},     {44, M | O | C},
    {46, M | O | C},  {51, M | S},     {51, M | S | C}, {52, M | S},
    {52, M | S | C},  {56, M | O},     {56, M | O | C}, {96, M},
    {96, M | S},      {96, M | O},     {100, M | O},    {113, M | S},
    {113, M | O | S}, {0xF704, C},     {0xF705, C},     {0xF706, C},
    {0xF70A, C},      {0xF707, C},     {0xF707, C | S}, {0xF709, C},
    {0xF709, C | S},  {0xF708, C},     {0xF708, M},     {0xF70B, 0},
    {0xF70C, 0},      {0xF70D, 0},     {0xF70E, 0},     {0xF70F, 0},
};

} // namespace

ZEPCommand::ZEPCommand()
{
    announceOnMainThreadOnly();
}

ZEPCommand::ZEPCommand(const QVariantMap &properties)
{
    announceOnMainThreadOnly();
    identifier_ = ZEPPlist::string(properties, {Key::identifier}).value_or(QString());
    if (auto enabled = ZEPPlist::boolean(properties, {Key::enabled}))
        enabled_ = *enabled;
    if (auto title = ZEPPlist::string(properties, {Key::title}))
        title_ = ZEPLocalizedString(*title);
    action_ = ZEPPlist::string(properties, {Key::action}).value_or(QString());

    // The default is held apart from the current shortcut, so later setters leave it as loaded.
    defaultKeyEquivalent_ = properties.value(Key::defaultKeyEquivalent);
    defaultKeyEquivalentCode_ = keyCodeForKeyEquivalent(defaultKeyEquivalent_);
    // Going through the setter derives the current code along with the key equivalent.
    setKeyEquivalent(defaultKeyEquivalent_);

    const quint64 modifiers =
        modifiersForString(ZEPPlist::string(properties, {Key::defaultKeyEquivalentModifiers}).value_or(QString()));
    defaultKeyEquivalentModifiers_ = modifiers;
    keyEquivalentModifiers_ = modifiers;

    tag_ = ZEPPlist::integer(properties, {Key::tag}).value_or(0);
    representedObject_ = properties.value(Key::representedObject);
    alternate_ = ZEPPlist::boolean(properties, {Key::alternate}).value_or(false);
}

ZEPCommand::~ZEPCommand() = default;

std::unique_ptr<ZEPCommand> ZEPCommand::command()
{
    return std::make_unique<ZEPCommand>();
}

std::unique_ptr<ZEPCommand> ZEPCommand::commandWithProperties(const QVariantMap &properties)
{
    return std::make_unique<ZEPCommand>(properties);
}

quint16 ZEPCommand::keyCodeForKeyEquivalent(const QVariant &keyEquivalent)
{
    if (keyEquivalent.typeId() == QMetaType::QString) {
        const QString text = keyEquivalent.toString();
        return text.isEmpty() ? 0 : lowerCase(text.front());
    }
    // The cast keeps the low 16 bits, so 65651 gives 115.
    if (ZEPPlist::isInteger(keyEquivalent))
        return quint16(keyEquivalent.toLongLong());
    return 0;
}

quint64 ZEPCommand::modifiersForString(const QString &words)
{
    static const struct
    {
        QLatin1StringView word;
        quint64 bit;
    } modifierWords[] = {
        {QLatin1StringView("command"), CommandKeyMask},
        {QLatin1StringView("option"), OptionKeyMask},
        {QLatin1StringView("shift"), ShiftKeyMask},
        {QLatin1StringView("control"), ControlKeyMask},
    };
    quint64 modifiers = 0;
    for (const auto &entry : modifierWords) {
        // Words are found as case-sensitive substrings and their bits joined: "command shift"
        // gives 0x100000 | 0x20000 = 0x120000. Text without a known word gives 0.
        if (words.contains(entry.word))
            modifiers |= entry.bit;
    }
    return modifiers;
}

QAction *ZEPCommand::menuItem() const
{
    return menuItem_.data();
}

void ZEPCommand::updateMenuItem()
{
    // The pointer is null before newMenuItem has run and again once the item has been deleted.
    if (menuItem_.isNull())
        return;
    const QString shortcut = displayString();
    menuItem_->setText(shortcut.isEmpty() ? title_ : title_ + QLatin1Char('\t') + shortcut);
}

QAction *ZEPCommand::newMenuItem(QObject *parent)
{
    auto *item = new QAction(title_, parent);
    item->setProperty(actionProperty, action_);
    item->setData(representedObject_);
    item->setProperty("tag", tag_);
    item->setProperty("alternate", isAlternate());
    // The handler keeps the action as it is now, so a later setAction does not reach this item.
    // With the item as context, the connection ends when the item is destroyed.
    const QString action = action_;
    QObject::connect(item, &QAction::triggered, item, [item, action] { ZEPResponderChain::sendAction(action, item); });
    // A second call replaces the watched item; an earlier one stays with its parent but gets no
    // more shortcut updates.
    menuItem_ = item;
    updateMenuItem();
    return item;
}

void ZEPCommand::setGroup(ZEPCommandGroup *group)
{
    setAndAnnounce(group_, group, Key::group);
}

bool ZEPCommand::isSameKeyEquivalent(const QVariant &held, const QVariant &value)
{
    // Types are compared first, so an int 9 and a qint64 9 count as different.
    if (held.metaType() != value.metaType())
        return false;
    // Copies of one string share its characters; equal strings made
    // elsewhere do not.
    if (held.typeId() == QMetaType::QString) {
        // toString shares the variant's character data, and constData reads it without detaching;
        // a detach would give each copy its own address and break the comparison.
        const QString a = held.toString(), b = value.toString();
        return a.constData() == b.constData() && a.size() == b.size();
    }
    return held == value;
}

void ZEPCommand::setKeyEquivalent(const QVariant &keyEquivalent)
{
    if (isSameKeyEquivalent(keyEquivalent_, keyEquivalent))
        return;
    const QVariant old = keyEquivalent_;
    // Stored before the code is set, because setKeyEquivalentCode may overwrite it: with no
    // shortcut held, "Save" gives code 115 and leaves "s" here. If the code is 115 already, "Save"
    // stays.
    keyEquivalent_ = keyEquivalent;
    if (keyEquivalent.typeId() == QMetaType::QString || ZEPPlist::isInteger(keyEquivalent))
        setKeyEquivalentCode(keyCodeForKeyEquivalent(keyEquivalent));
    else if (!keyEquivalent.isValid())
        setKeyEquivalentCode(0);
    // Announced after the code's own announcement, with the value the code setter left behind.
    didChangeValue(Key::keyEquivalent, old, keyEquivalent_);
}

void ZEPCommand::setKeyEquivalentCode(quint16 code)
{
    if (code == keyEquivalentCode_)
        return;
    const quint16 old = keyEquivalentCode_;
    // Code, key equivalent and menu text are all brought up to date before the announcement, so an
    // observer that reads them back finds them in agreement.
    keyEquivalentCode_ = code;
    keyEquivalent_ = QString(QChar(code));
    updateMenuItem();
    didChangeValue(Key::keyEquivalentCode, old, code);
}

void ZEPCommand::setKeyEquivalentModifiers(quint64 modifiers)
{
    if (modifiers == keyEquivalentModifiers_)
        return;
    const quint64 old = keyEquivalentModifiers_;
    keyEquivalentModifiers_ = modifiers;
    updateMenuItem();
    didChangeValue(Key::keyEquivalentModifiers, old, modifiers);
}

QString ZEPCommand::displayString() const
{
    return displayStringForKeyCode(keyEquivalentCode_, keyEquivalentModifiers_);
}

void ZEPCommand::perform()
{
    if (group_ == nullptr || !group_->isMenu()) {
        ZEPResponderChain::sendAction(action_, this);
        return;
    }
    // Validation gets a throwaway item with just the action, so a change made to that item does
    // not touch the real menu item.
    QAction probe;
    probe.setProperty(actionProperty, action_);
    if (!ZEPResponderChain::validateItem(action_, &probe) || menuItem_.isNull())
        return;
    // Sent directly rather than through trigger(): the item may still be
    // disabled from the last time its menu was shown.
    ZEPResponderChain::sendAction(action_, menuItem_.data());
}

QString ZEPCommand::actionOfMenuItem(const QAction &item)
{
    return item.property(actionProperty).toString();
}

QString ZEPCommand::displayStringForKeyCode(quint16 code, quint64 modifiers)
{
    // Without a key there is no text, even if modifier bits are set; updateMenuItem then shows the
    // title without a tab.
    if (code == 0)
        return {};
    // The desktop's own way of writing a shortcut ("Ctrl+Shift+S"), with
    // the key names of Qt's translations.
    return QKeySequence(ZEPEventExtension::keyCombination(code, modifiers)).toString(QKeySequence::NativeText);
}

bool ZEPCommand::isReservedForKeyCode(quint16 code, quint64 modifiers) noexcept
{
    // Dropping the keypad bit lets keypad keys match too: 0x380000 & 0x1E0000 = 0x180000, which is
    // M | O.
    const quint64 relevant = modifiers & ModifierMask;
    for (const auto &shortcut : reservedShortcuts) {
        if (shortcut.code == code && shortcut.modifiers == relevant)
            return true;
    }
    return false;
}
