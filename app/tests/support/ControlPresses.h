#pragma once

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

/*
    What a user does to a settings control, done through the control's own
    key handling (QTest events), so the control sends exactly the signals
    it sends for the user. The controls need not be shown.
*/
namespace ControlPresses {

// Replaces the field's text by typing and ends the edit with Return.
inline void type(QLineEdit *field, const QString &text)
{
    ASSERT_TRUE(field);
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
}

// Steps through the pop-up with the arrow keys to the item standing for
// the object (each step is a choice, as for the user). Stops early when
// the pop-up does not move (its model refused the choice and it shows the
// model's value again); the caller checks what the model holds.
inline void choose(QComboBox *popup, const QVariant &object)
{
    ASSERT_TRUE(popup);
    const int target = popup->findData(object);
    ASSERT_GE(target, 0) << object.toString().toStdString();
    if (popup->currentIndex() < 0)
        QTest::keyClick(popup, Qt::Key_Home);
    for (int steps = popup->count(); popup->currentIndex() >= 0 && popup->currentIndex() != target && steps > 0;
         --steps)
        QTest::keyClick(popup, popup->currentIndex() < target ? Qt::Key_Down : Qt::Key_Up);
}

// Presses a button (check box, push button) with the space bar.
inline void press(QAbstractButton *button)
{
    ASSERT_TRUE(button);
    QTest::keyClick(button, Qt::Key_Space);
}

// Moves the slider with its keys, a page and then a step at a time.
inline void slide(QSlider *slider, int value)
{
    ASSERT_TRUE(slider);
    for (int steps = slider->maximum() - slider->minimum(); slider->value() != value && steps > 0; --steps) {
        const int distance = value - slider->value();
        const bool page = std::abs(distance) >= slider->pageStep();
        QTest::keyClick(slider, distance > 0 ? (page ? Qt::Key_PageUp : Qt::Key_Right)
                                             : (page ? Qt::Key_PageDown : Qt::Key_Left));
    }
    ASSERT_EQ(slider->value(), value);
}

} // namespace ControlPresses
