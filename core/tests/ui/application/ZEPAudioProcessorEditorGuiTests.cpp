/*
 * Tests how an editor leaves its container, be it a plain window or a popover, and where a popover
 * places itself. The fixture makes a new editor and listens on the default notification center, so
 * a test closes the editor in some way and then reads the count, the container and the visibility.
 * The container is set apart from the widget parent and is null again after closing, which is why
 * a second close stays silent.
 */
#include "foundation/observation/ZEPNotificationCenter.h"
#include "ui/application/ZEPAudioProcessorEditor.h"
#include "ui/controls/ZEPPopover.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Counts the closing announcements of one editor.
class ZEPAudioProcessorEditorTest : public ::testing::Test
{
protected:
    ZEPAudioProcessorEditor *editor = new ZEPAudioProcessorEditor();
    int announcements = 0;
    ZEPObservation observation = ZEPNotificationCenter::defaultCenter().observe(
        QStringLiteral("ZEPAudioProcessorEditorWillClose"), nullptr, [this](const ZEPNotification &n) {
            // The notification name is shared by whatever editors exist, so the pointer in
            // userInfo decides what counts.
            if (n.userInfo.value(QStringLiteral("editor")).value<ZEPAudioProcessorEditor *>() == editor)
                ++announcements;
        });
};

TEST_F(ZEPAudioProcessorEditorTest, CloseWithoutContainerAnnouncesNothing)
{
    std::unique_ptr<ZEPAudioProcessorEditor> owned(editor);
    editor->close();
    EXPECT_EQ(announcements, 0);
    EXPECT_FALSE(editor->isUserResizable());
}

TEST_F(ZEPAudioProcessorEditorTest, WindowClosingIsAnnouncedOnceWhoeverClosesIt)
{
    for (bool byUser : {false, true}) {
        SCOPED_TRACE(byUser ? "the user closes the window" : "close is called");
        announcements = 0;
        QWidget window;
        editor->setParent(&window);
        editor->setContainer(&window);
        window.show();
        if (byUser)
            window.close();
        else
            editor->close();
        EXPECT_FALSE(window.isVisible());
        EXPECT_EQ(announcements, 1);
        EXPECT_EQ(editor->container(), nullptr);
        editor->close();
        EXPECT_EQ(announcements, 1) << "a second close finds no container";
        // The window dies at the end of the loop body and Qt deletes a widget's children with it,
        // so the editor must be detached first, or the next pass and the final delete would use a
        // freed object.
        editor->setParent(nullptr);
    }
    delete editor;
}

TEST_F(ZEPAudioProcessorEditorTest, EscapeInAPopoverClosesItOnce)
{
    ZEPPopover popover;
    auto *field = new QLineEdit(editor);
    new QVBoxLayout(editor);
    editor->layout()->addWidget(field);
    popover.setContentWidget(editor);
    editor->setContainer(&popover);
    popover.showRelativeToRect(QRect(100, 100, 10, 10), nullptr, Qt::BottomEdge);
    ASSERT_TRUE(popover.isVisible());

    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(field, &escape); // the field passes it up
    EXPECT_FALSE(popover.isVisible());
    EXPECT_EQ(announcements, 1);
    EXPECT_EQ(editor->container(), nullptr);
}

TEST(ZEPPopoverTest, FrameForAnchor)
{
    const QRect screen(0, 0, 1000, 800);
    const QSize size(200, 100);
    struct Case
    {
        const char *why;
        QRect anchor;
        Qt::Edge edge;
        QRect expected;
    };
    // In the first row the anchor's middle is 400 + 20 / 2 = 410, less half the width gives x =
    // 310, and y is 300 + 20 = 320. In the fourth, 750 + 20 + 100 = 870 passes the screen's 800,
    // so y becomes 750 - 100 = 650. In the last, 20 - 100 = -80 is moved to 0.
    const Case cases[] = {
        {"below, centred", {400, 300, 20, 20}, Qt::BottomEdge, {310, 320, 200, 100}},
        {"above", {400, 300, 20, 20}, Qt::TopEdge, {310, 200, 200, 100}},
        {"right", {400, 300, 20, 20}, Qt::RightEdge, {420, 260, 200, 100}},
        {"no room below: above", {400, 750, 20, 20}, Qt::BottomEdge, {310, 650, 200, 100}},
        {"too far left: slides in", {10, 300, 20, 20}, Qt::BottomEdge, {0, 320, 200, 100}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(ZEPPopover::frameForAnchor(c.anchor, size, c.edge, screen), c.expected);
    }
}

} // namespace
