/*
 * Shows a command's shortcut and turns one key press into a new one. A click brings the focus, and
 * receiveKeyDownEvent then passes the key to record, which clears, refuses or stores it and asks
 * the application to save. updateAsFirstResponder is the one place that refreshes the focus flag
 * and the text, and paintEvent draws from these copies alone. A change made to the command
 * elsewhere therefore appears at the next refresh.
 */
#include "ui/commands/ZEPCommandControl.h"

#include "foundation/text/ZEPLocalizedString.h"
#include "ui/application/ZEPEventExtension.h"
#include "ui/commands/ZEPCommand.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

// The code keyCode gives for Backspace. Delete has its own code, 0xF728, and can be recorded like
// other keys.
constexpr quint16 recorderClearCode = 127;
constexpr float recorderBackgroundWhite = 0.97F;

} // namespace

ZEPCommandControl::ZEPCommandControl(QWidget *parent) : QWidget(parent)
{
    // A click focuses the control; the focus loop passes it by.
    setFocusPolicy(Qt::ClickFocus);
    updateAsFirstResponder(false);
}

ZEPCommandControl::~ZEPCommandControl() = default;

ZEPCommand *ZEPCommandControl::command() const
{
    return command_;
}

void ZEPCommandControl::setCommand(ZEPCommand *command)
{
    if (command_ == command)
        return;
    command_ = command;
    updateAsFirstResponder(false);
}

void ZEPCommandControl::setBeep(std::function<void()> beepFunction)
{
    beep() = std::move(beepFunction);
}

std::function<void()> &ZEPCommandControl::beep()
{
    // Built on first use and shared by all controls. record calls it unchecked, so a replacement
    // must be callable.
    static std::function<void()> function = [] { QApplication::beep(); };
    return function;
}

void ZEPCommandControl::updateAsFirstResponder(bool focused)
{
    focused_ = focused;
    // A deleted command turns the QPointer null and counts as having no shortcut.
    showsShortcut_ = command_ && command_->keyEquivalentCode() != 0;
    text_ = showsShortcut_ ? command_->displayString() : ZEPLocalizedString(QStringLiteral("ZEPCommandControl_key"));
    update();
}

void ZEPCommandControl::mousePressEvent(QMouseEvent *event)
{
    setFocus(Qt::MouseFocusReason);
    event->accept();
}

void ZEPCommandControl::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    updateAsFirstResponder(true);
}

void ZEPCommandControl::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    updateAsFirstResponder(false);
}

void ZEPCommandControl::receiveKeyDownEvent(QKeyEvent *event)
{
    record(*event);
    // One key press, then the focus goes back to the parent.
    if (QWidget *parent = parentWidget())
        parent->setFocus(Qt::OtherFocusReason);
    else
        clearFocus();
    // Reads the shortcut again after recording. This matters when the focus did not move, since no
    // focusOutEvent has then refreshed the text.
    updateAsFirstResponder(hasFocus());
}

void ZEPCommandControl::record(QKeyEvent &event)
{
    const quint16 code = ZEPEventExtension::keyCode(event.key(), event.modifiers());
    // A press without a key code changes nothing and skips the save.
    if (code == 0)
        return;
    if (command_) {
        // Tested before isTaken, so Backspace clears the shortcut whatever modifiers are held.
        if (code == recorderClearCode) {
            command_->setKeyEquivalentCode(0);
            command_->setKeyEquivalentModifiers(0);
        } else {
            // The mask drops the keypad bit, so 0x300000 becomes 0x100000 and compares equal to a
            // stored Command shortcut.
            const quint64 modifiers = ZEPEventExtension::modifierFlags(event.modifiers()) & ZEPCommand::ModifierMask;
            if (isTaken(code, modifiers)) {
                beep()();
            } else {
                // Each setter announces on its own: an observer of the code still reads the old
                // modifiers.
                command_->setKeyEquivalentCode(code);
                command_->setKeyEquivalentModifiers(modifiers);
            }
        }
    }
    if (ZEPApplication *application = ZEPApplication::sharedApplication())
        application->saveModifiedCommands();
}

bool ZEPCommandControl::isTaken(quint16 code, quint64 modifiers)
{
    if (ZEPCommand::isReservedForKeyCode(code, modifiers))
        return true;
    ZEPApplication *application = ZEPApplication::sharedApplication();
    if (application == nullptr)
        return false;
    const QList<ZEPCommand *> commands = application->commands();
    return std::any_of(commands.begin(), commands.end(), [&](const ZEPCommand *command) {
        // Both parts must match: code 115 with 0x100000 is free even if another command holds 115
        // with 0x120000.
        return command->keyEquivalentCode() == code && command->keyEquivalentModifiers() == modifiers;
    });
}

void ZEPCommandControl::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    QPainterPath background;
    background.addRoundedRect(bounds.adjusted(2, 2, -2, -2), 5, 5);
    painter.fillPath(background,
                     QColor::fromRgbF(recorderBackgroundWhite, recorderBackgroundWhite, recorderBackgroundWhite));

    QFont font = QApplication::font();
    font.setPixelSize(13);
    painter.setFont(font);
    painter.setPen(showsShortcut_ ? Qt::black : Qt::gray);
    // 6 points above the bottom edge, 15 high.
    painter.drawText(QRectF(6, bounds.height() - 21, bounds.width() - 12, 15), Qt::AlignCenter, text_);

    // The frame: a thin gray ring, or the highlight colour while recording.
    painter.setPen(QPen(focused_ ? palette().color(QPalette::Highlight) : QColor(Qt::gray), focused_ ? 2 : 1));
    painter.drawRoundedRect(bounds.adjusted(1.5, 1.5, -1.5, -1.5), 5, 5);
}
