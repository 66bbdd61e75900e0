#include "ui/application/ZEPDarkStyle.h"

#include <QStyleFactory>
#include <QStyleOption>

#include <optional>

namespace {

// The option with `role` in place of `from` for a checked button; null for
// any other.
template <typename Option>
std::optional<Option> markedOption(const QStyleOption *option, QPalette::ColorRole role, QPalette::ColorRole from)
{
    const auto *typed = qstyleoption_cast<const Option *>(option);
    if (!typed || !(typed->state & QStyle::State_On))
        return std::nullopt;
    Option marked(*typed);
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        marked.palette.setColor(group, role, typed->palette.color(group, from));
    return marked;
}

} // namespace

ZEPDarkStyle::ZEPDarkStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

void ZEPDarkStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                                 const QWidget *widget) const
{
    // Push buttons and tool buttons both draw their panel as a command
    // button's; a push button's option says more and is kept whole.
    if (element == PE_PanelButtonCommand) {
        if (auto button = markedOption<QStyleOptionButton>(option, QPalette::Button, QPalette::Highlight)) {
            QProxyStyle::drawPrimitive(element, &*button, painter, widget);
            return;
        }
        // A tool button's panel comes as a plain option.
        if (auto plain = markedOption<QStyleOption>(option, QPalette::Button, QPalette::Highlight)) {
            QProxyStyle::drawPrimitive(element, &*plain, painter, widget);
            return;
        }
    }
    // Fusion outlines a check box in the window colour darkened, which on
    // the dark palette is darker than the base the box is filled with: an
    // empty box could not be seen. Its outline takes the dimmed text's grey
    // (an item view's check box comes here too).
    if (element == PE_IndicatorCheckBox)
        if (const auto *box = qstyleoption_cast<const QStyleOptionButton *>(option)) {
            QStyleOptionButton outlined(*box);
            constexpr int outlineShade = 140; // Fusion's outline: the window colour darker by this
            for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
                outlined.palette.setColor(group, QPalette::Window,
                                          box->palette.color(group, QPalette::PlaceholderText).lighter(outlineShade));
            QProxyStyle::drawPrimitive(element, &outlined, painter, widget);
            return;
        }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void ZEPDarkStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                               const QWidget *widget) const
{
    std::optional<QStyleOptionButton> button;
    std::optional<QStyleOptionToolButton> tool;
    if (element == CE_PushButtonLabel)
        button = markedOption<QStyleOptionButton>(option, QPalette::ButtonText, QPalette::HighlightedText);
    else if (element == CE_ToolButtonLabel)
        tool = markedOption<QStyleOptionToolButton>(option, QPalette::ButtonText, QPalette::HighlightedText);
    const QStyleOption *drawn = option;
    if (button)
        drawn = &*button;
    else if (tool)
        drawn = &*tool;
    QProxyStyle::drawControl(element, drawn, painter, widget);
}
