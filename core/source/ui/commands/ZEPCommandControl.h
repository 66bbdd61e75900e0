#pragma once

#include "ui/application/ZEPApplication.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class ZEPCommand;

/*
    A small control that shows one command's shortcut and, once clicked,
    records the next key press as the command's new shortcut. Tab never
    reaches it: only a click gives it the focus. While it has the focus the
    application hands it every key press first (it is a raw-key receiver).

    Backspace clears the shortcut. Any other key with its Ctrl, Alt, Meta
    and Shift modifiers becomes the shortcut, unless a command (this one
    included) already holds it or the desktop keeps it: then the beep
    sounds and nothing changes. Either way the user's shortcuts are saved
    and the control gives up the focus to its parent.

    Main thread only.
*/
class ZEPCommandControl : public QWidget, public ZEPApplicationRawKeyReceiver
{
    Q_OBJECT

public:
    explicit ZEPCommandControl(QWidget *parent = nullptr);
    ~ZEPCommandControl() override;

    ZEPCommand *command() const;
    // Holds another command (not owned) and shows it unfocused.
    void setCommand(ZEPCommand *command);

    // The text shown: the shortcut, or the localized "ZEPCommandControl_key"
    // when there is none.
    QString text() const { return text_; }
    // Whether the text is drawn in black (a shortcut) rather than gray.
    bool showsShortcut() const { return showsShortcut_; }
    bool isFocused() const { return focused_; }

    // What sounds on a refused shortcut; QApplication::beep unless set.
    static void setBeep(std::function<void()> beep);

    void receiveKeyDownEvent(QKeyEvent *event) override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void updateAsFirstResponder(bool focused);
    void record(QKeyEvent &event);
    static bool isTaken(quint16 code, quint64 modifiers);
    static std::function<void()> &beep();

    QPointer<ZEPCommand> command_;
    QString text_;
    bool showsShortcut_ = false;
    bool focused_ = false;
};
