/*
 * Checks how a store of OpenGL framebuffers hands them out by size: reusing them, releasing those
 * not asked for lately and sharing once it is full. The fixture keeps an offscreen context current
 * for the whole of each test, since creating and deleting framebuffers needs one.
 */
#include "ui/layers/ZEPLayerFramebuffers.h"
#include "ui/layers/ZEPLayerGLRenderer.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The framebuffers live in a context of their own, current while asked for.
class ZEPLayerFramebuffersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        surface_.setFormat(ZEPLayerGLRenderer::format());
        surface_.create();
        context_.setFormat(ZEPLayerGLRenderer::format());
        ASSERT_TRUE(context_.create() && context_.makeCurrent(&surface_));
    }
    void TearDown() override
    {
        // Goes before doneCurrent(): the OpenGL objects have to be deleted while their context is
        // current.
        framebuffers_.clear();
        context_.doneCurrent();
    }

    QSize sizeOf(QSize asked) { return framebuffers_.framebuffer(asked)->size(); }

    QOffscreenSurface surface_;
    QOpenGLContext context_;
    ZEPLayerFramebuffers framebuffers_;
};

TEST_F(ZEPLayerFramebuffersTest, EachSizeKeepsAFramebufferOfItsOwnWhileItIsAskedFor)
{
    QOpenGLFramebufferObject *large = framebuffers_.framebuffer({640, 342});
    QOpenGLFramebufferObject *small = framebuffers_.framebuffer({337, 359});
    ASSERT_TRUE(large && small);
    EXPECT_EQ(large->size(), QSize(640, 342));
    EXPECT_EQ(small->size(), QSize(337, 359)) << "not the larger one: its clear would cost its pixels";
    // Each round asks for both sizes, so neither goes unasked for longer than one call.
    for (quint64 ask = 0; ask < ZEPLayerFramebuffers::asksBeforeRelease; ++ask) {
        EXPECT_EQ(framebuffers_.framebuffer({640, 342}), large) << "views taking turns reuse theirs";
        EXPECT_EQ(framebuffers_.framebuffer({337, 359}), small);
    }
    EXPECT_EQ(framebuffers_.count(), 2U);

    // The smaller view closed: its framebuffer goes after a while.
    for (quint64 ask = 0; ask <= ZEPLayerFramebuffers::asksBeforeRelease; ++ask)
        (void)framebuffers_.framebuffer({640, 342});
    // The loop made asksBeforeRelease + 1 asks that passed over 337 x 359.
    EXPECT_EQ(framebuffers_.count(), 1U);
    EXPECT_EQ(sizeOf({337, 359}), QSize(337, 359)) << "made again when it comes back";
}

TEST_F(ZEPLayerFramebuffersTest, PastTheMostSizesASizeSharesOneThatHoldsItOrTakesTheOldest)
{
    for (int i = 0; i < int(ZEPLayerFramebuffers::most); ++i)
        ASSERT_EQ(sizeOf({100 + 10 * i, 100}), QSize(100 + 10 * i, 100));
    // 100 x 100 is too narrow for 105, and 110 x 100 is the next size up.
    EXPECT_EQ(sizeOf({105, 90}), QSize(110, 100)) << "the smallest that holds it";
    // The ask before this one touched 110 x 100, which leaves 100 x 100 as the oldest.
    EXPECT_EQ(sizeOf({500, 500}), QSize(500, 500)) << "none holds it: the one asked for longest ago goes";
    EXPECT_EQ(framebuffers_.count(), ZEPLayerFramebuffers::most);
    EXPECT_EQ(sizeOf({105, 90}), QSize(110, 100)) << "the oldest was 100 x 100; 110 x 100 stays";
}

} // namespace
