/*
 * Binds a labels layer to a meter and checks that inserted traces gain tags, and that renaming,
 * hiding, recolouring or removing a trace is reflected in the row of tags. The size and corner
 * arithmetic is also checked on its own, through static functions that need no meter. Order
 * matters: tags come from insertions, so the layer is bound before traces are added, and it is
 * unbound before the meter goes away.
 */
#include "support/LayerTestSupport.h"

#include "meters/layers/labels/Label.h"
#include "meters/layers/labels/LabelsLayer.h"
#include "ui/layers/ZEPTextLayer.h"

#include <gtest/gtest.h>

using namespace layertest;

namespace {

// A labels layer bound to a meter before its traces arrive, as the view
// controllers do.
class LabelsLayerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        meter = Meter::make<LabelledMeter>();
        ASSERT_TRUE(meter);
        layer->setFrame({0, 0, 300, 100});
        layer->setMeter(meter.get());
    }
    // The layer is given a plain pointer, so it lets go while the meter still exists. Some tests
    // have unbound it already, so a second null must do no harm.
    void TearDown() override { layer->setMeter(nullptr); }

    std::shared_ptr<GradientTrace> addTrace(const QString &name)
    {
        auto trace = std::make_shared<GradientTrace>(name);
        meter->insertObject(trace, meter->countOfTraces());
        return trace;
    }
    // A missing index or a sublayer that is no Label throws here, which fails the test at once
    // instead of reading a wrong object.
    Label &label(std::size_t index) const { return dynamic_cast<Label &>(*layer->sublayers().at(index)); }
    qreal left(std::size_t index) const { return label(index).frame().left(); }
    qreal right(std::size_t index) const { return label(index).frame().right(); }

    std::shared_ptr<LabelledMeter> meter;
    std::shared_ptr<LabelsLayer> layer = std::make_shared<LabelsLayer>();
};

} // namespace

TEST(LabelsLayerGeometry, SizeFactorsAndCorners)
{
    struct Case
    {
        const char *labelSize;
        qreal scalar;
    } cases[] = {{"small", 1.0}, {"medium", 1.5}, {"large", 2.0}, {"none", 1.0}, {"", 1.0}, {"huge", 1.0}};
    // Names without a factor of their own count as 1, "none" among them: it hides the layer and
    // does not shrink the tags.
    for (const Case &c : cases)
        EXPECT_EQ(LabelsLayer::scalarForLabelSize(QString::fromLatin1(c.labelSize)), c.scalar) << c.labelSize;

    const QRectF bounds(0, 0, 300, 100);
    const QSizeF tag(40, 16);
    struct Corner
    {
        const char *corner;
        QPointF center;
        const char *why;
    } corners[] = {{"bottomLeft", {22, 10}, "bottom edge 2 above the layer's bottom"},
                   {"topLeft", {22, 90}, "top edge 2 below the layer's top"},
                   {"middle", {22, 0}, "unknown corners sit at y 0"}};
    // With a gap of 2 and a 40 x 16 tag, x is 2 + 20 = 22, and y is 2 + 8 = 10 at the bottom or
    // 100 - 2 - 8 = 90 at the top.
    for (const Corner &c : corners)
        EXPECT_EQ(LabelsLayer::tagCenter(QString::fromLatin1(c.corner), 2, tag, bounds), c.center) << c.why;
}

TEST(LabelsLayerGeometry, TagSizeFollowsTheScalar)
{
    // The padding grows with the scalar: 10 by 4 around the text at 1, 20 by 8 at 2. The text size
    // passed in is already scaled.
    EXPECT_EQ(Label::tagSize({30, 11}, 1), QSizeF(40, 15));
    EXPECT_EQ(Label::tagSize({60, 22}, 2), QSizeF(80, 30));

    Label tag;
    tag.setString(QStringLiteral("Left"));
    // The scalar comes after the string, so it has to restyle and resize a tag that already holds
    // text.
    tag.setScalar(2);
    EXPECT_EQ(tag.textLayer()->fontSize(), 18);
    EXPECT_EQ(tag.borderWidth(), 2);
    EXPECT_EQ(tag.cornerRadius(), 6);
    EXPECT_EQ(tag.textLayer()->position(), tag.bounds().center()) << "text centred in the tag";
    EXPECT_EQ(tag.bounds().width() - tag.textLayer()->bounds().width(), 20);
    EXPECT_EQ(tag.bounds().height() - tag.textLayer()->bounds().height(), 8);
}

TEST_F(LabelsLayerTest, TagsFormARowThatClosesGaps)
{
    addTrace(QStringLiteral("Left"));
    auto middle = addTrace(QStringLiteral("Middle"));
    addTrace(QStringLiteral("Right"));
    ASSERT_EQ(layer->sublayers().size(), 3u);
    EXPECT_EQ(left(0), 2);
    EXPECT_EQ(left(1), right(0) + 2);
    EXPECT_EQ(left(2), right(1) + 2);
    // QRectF names its edges for y pointing down. In this y-up layer top() is the lower edge, at
    // 2, and bottom() the upper one, at height + 2.
    EXPECT_EQ(label(0).frame().bottom(), label(0).frame().height() + 2) << "y-up: 2 above the bottom";
    EXPECT_EQ(label(0).frame().top(), 2);

    // Hiding keeps the tag among the sublayers, so index 2 is still "Right" and only the spacing
    // changes.
    middle->setHidden(true);
    EXPECT_TRUE(label(1).isHidden());
    EXPECT_EQ(left(2), right(0) + 2) << "a hidden tag leaves no gap";
    middle->setHidden(false);

    const qreal narrow = label(0).bounds().width();
    meter->objectInTracesAtIndex(0)->setName(QStringLiteral("Left channel, wide"));
    EXPECT_GT(label(0).bounds().width(), narrow);
    EXPECT_EQ(label(0).string(), QStringLiteral("Left channel, wide"));
    EXPECT_EQ(left(1), right(0) + 2) << "renaming moves the following tags";

    // The meter drops the trace, but the test's own pointer keeps it alive, so it can still be
    // renamed below.
    meter->removeObjectFromTracesAtIndex(1);
    ASSERT_EQ(layer->sublayers().size(), 2u);
    EXPECT_EQ(label(1).string(), QStringLiteral("Right"));
    EXPECT_EQ(left(1), right(0) + 2) << "removing the middle trace closes the gap";
    EXPECT_EQ(middle->name(), QStringLiteral("Middle"));
    middle->setName(QStringLiteral("Gone")); // no longer observed: must not touch the layer
    EXPECT_EQ(layer->sublayers().size(), 2u);
}

TEST_F(LabelsLayerTest, OnlyInsertedTracesGetTagsAndHiddenOnesStartHidden)
{
    // The fixture has bound the layer already, so it is unbound to let a trace in unseen.
    layer->setMeter(nullptr);
    addTrace(QStringLiteral("Before"));
    layer->setMeter(meter.get());
    EXPECT_TRUE(layer->sublayers().empty()) << "tags come only from insertions";

    auto hidden = std::make_shared<GradientTrace>(QStringLiteral("Hidden"));
    hidden->setHidden(true);
    meter->insertObject(hidden, 1);
    addTrace(QStringLiteral("After"));
    // Tag and trace indexes differ from here on: "Before" has no tag, so trace 1 owns tag 0 and
    // trace 2 owns tag 1.
    ASSERT_EQ(layer->sublayers().size(), 2u);
    EXPECT_TRUE(label(0).isHidden());
    // The hidden tag takes no room even at the head of the row, so the next one starts at the left
    // gap of 2.
    EXPECT_EQ(left(1), 2);

    layer->setMeter(nullptr);
    meter->objectInTracesAtIndex(2)->setName(QStringLiteral("Renamed"));
    addTrace(QStringLiteral("Unbound"));
    EXPECT_EQ(label(1).string(), QStringLiteral("After")) << "an unbound layer follows nothing";
    EXPECT_EQ(layer->sublayers().size(), 2u);
}

TEST_F(LabelsLayerTest, LabelSizeHidesOrScalesTheRow)
{
    addTrace(QStringLiteral("A"));
    // The tag exists before the size changes, so both the hiding and the new scale must reach tags
    // already made.
    meter->setLabelSize(QStringLiteral("none"));
    EXPECT_TRUE(layer->isHidden());
    meter->setLabelSize(QStringLiteral("large"));
    EXPECT_FALSE(layer->isHidden());
    EXPECT_EQ(label(0).scalar(), 2);
    EXPECT_EQ(label(0).textLayer()->fontSize(), 18);
    EXPECT_EQ(label(0).borderWidth(), 2);
    EXPECT_EQ(label(0).cornerRadius(), 6);
}

TEST_F(LabelsLayerTest, TopLeftTagsStayBelowTheTopWhenTheLayerGrows)
{
    layer->setCorner(QStringLiteral("topLeft"));
    addTrace(QStringLiteral("A"));
    // The upper edge sits 2 below the layer's top: 100 - 2 = 98, and 250 - 2 = 248 once the layer
    // has grown.
    EXPECT_EQ(label(0).frame().bottom(), 98);
    layer->setFrame({0, 0, 500, 250});
    // Runs the pending layout now, so the tag is checked in its new place without waiting for a
    // frame.
    layer->layoutIfNeeded();
    EXPECT_EQ(label(0).frame().bottom(), 248);
}

TEST_F(LabelsLayerTest, TagColoursFollowColorThenGradientThenWhite)
{
    auto graded = addTrace(QStringLiteral("G"));
    auto colored = std::make_shared<ColorTrace>(QStringLiteral("C"), QColor(Qt::blue));
    meter->insertObject(colored, 1);
    meter->insertObject(MeterTrace::trace(), 2);

    EXPECT_EQ(label(0).borderColor(), QColor(Qt::white)) << "no gradient yet";
    EXPECT_EQ(label(1).borderColor(), QColor(Qt::blue));
    // QColor stores its channels as 16-bit integers, where 0.5 has no exact value, hence the
    // tolerance.
    EXPECT_NEAR(label(1).backgroundColor().alphaF(), 0.5, 1e-4);
    EXPECT_EQ(label(2).borderColor(), QColor(Qt::white)) << "a plain trace is white";

    const QPointF before = label(0).position();
    graded->setGradient(solidGradient(Qt::red));
    // rgb() leaves the alpha out, so only the hue taken from the gradient is compared.
    EXPECT_EQ(label(0).borderColor().rgb(), QColor(Qt::red).rgb());
    EXPECT_NEAR(label(0).backgroundColor().alphaF(), 0.5, 1e-4);
    EXPECT_EQ(label(0).position(), before) << "recolouring moves nothing";
}
