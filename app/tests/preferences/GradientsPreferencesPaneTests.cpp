/*
 * Exercises the gradients pane: its list, the stop editor, the preview layer, the colour well and
 * the decibel scale. Tests add a gradient or pick a factory one, select a stop by clicking its
 * marker, then edit it through the controls or by dragging. Results are read from the same
 * Gradient and GradientStop objects that the shared list holds, so an edit shows at once through
 * pointers taken earlier. Levels run from 0 to 1 and appear as 20 * log10(level) decibels, while
 * positions on the axis follow GradientLayer's own mapping. Most stop controls need a selected
 * stop, so the click on the marker comes first.
 */
#include "foundation/observation/ZEPUserDefaults.h"
#include "meters/layers/base/GradientLayer.h"
#include "meters/settings/ApplicationLists.h"
#include "meters/settings/Gradient.h"
#include "meters/settings/GradientStop.h"
#include "preferences/GradientsPreferencesPane.h"
#include "preferences/GradientsPreferencesPaneGradientView.h"
#include "preferences/GradientsPreferencesPaneScaleView.h"
#include "preferences/GradientsPreferencesPaneStopsView.h"
#include "preferences/PreferencesPanel.h"
#include "support/ControlPresses.h"
#include "support/PreferencesPaneFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class GradientsPreferencesPaneTest : public PreferencesPaneFixture<GradientsPreferencesPane>
{
protected:
    // Borrowed from the pane and valid from SetUp on, as long as the pane lives.
    GradientsPreferencesPaneStopsView *stops = nullptr;

    void SetUp() override
    {
        open(QStringLiteral("GradientsPreferencesPane"));
        stops = pane->stopsView();
    }

    // Goes through the add button so that the pane selects the new gradient; the result is the
    // back of the list because adding appends.
    std::shared_ptr<Gradient> addGradient()
    {
        QTest::mouseClick(pane->list().addButton(), Qt::LeftButton);
        return lists.gradients().back();
    }
    void click(const QPointF &point) const { QTest::mouseClick(stops, Qt::LeftButton, {}, point.toPoint()); }
    // Presses at `from` and drags to `to` with the button held.
    void drag(const QPointF &from, const QPointF &to) const
    {
        QTest::mousePress(stops, Qt::LeftButton, {}, from.toPoint());
        // Built by hand so that it reports the left button as held while no button changes state,
        // as in a real drag. It also keeps the fractional target, which the release rounds to
        // whole pixels.
        QMouseEvent move(QEvent::MouseMove, to, stops->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(stops, &move);
        QTest::mouseRelease(stops, Qt::LeftButton, {}, to.toPoint());
    }
    // The y of a level on the stop axis.
    double yFor(double level) const
    {
        const double height = stops->height() - 2 * GradientsPreferencesPaneStopsView::stopAreaInset;
        // Widget y grows downwards, so the position is flipped: level 1 lands at the inset below
        // the top edge and level 0 at the same inset above the bottom edge.
        return GradientsPreferencesPaneStopsView::stopAreaInset + height * (1 - GradientLayer::positionForLevel(level));
    }
    struct Enabled
    {
        // The order matters: enabled() and the expected values in the tests fill these by
        // position.
        bool add, level, colour, blend, remove;
        // Lets a test compare the five states at once.
        bool operator==(const Enabled &) const = default;
    };
    Enabled enabled() const
    {
        return {stops->addStopButton()->isEnabled(), stops->stopLevelText()->isEnabled(),
                stops->stopColorWell()->isEnabled(), stops->stopBlendButton()->isEnabled(),
                stops->stopRemoveButton()->isEnabled()};
    }
};

TEST_F(GradientsPreferencesPaneTest, ANewGradientIsSelectedGreenBelowMinusSixDecibelsAndRedAbove)
{
    const int rows = pane->list().table()->count();
    const auto gradient = addGradient();
    EXPECT_EQ(pane->list().table()->count(), rows + 1);
    EXPECT_EQ(pane->list().selectedRow(), rows);
    EXPECT_EQ(pane->list().table()->item(rows)->text(), QStringLiteral("New Gradient"));
    EXPECT_EQ(stops->gradient(), gradient);
    // The reference is used again after the gradient is removed, so the view has to keep this one
    // layer and swap the gradient inside it.
    const GradientLayer &preview = pane->gradientView()->gradientLayer();
    EXPECT_EQ(preview.gradient(), gradient);
    // Searching for an exact double works because the location comes from the same function.
    // indexOf returns the first match, which is the green side of the step, or -1 if there is
    // none.
    const qsizetype step = preview.locations().indexOf(GradientLayer::positionForLevel(0.5));
    ASSERT_GE(step, 0);
    // Level 0.5 is -6.02 dB, and 1 - 6.02 / 40 = 0.849, in line with a scale that has -20 dB
    // halfway up.
    EXPECT_NEAR(preview.locations()[step], 0.849, 0.001);
    EXPECT_EQ(preview.colors()[step], QColor(Qt::green));
    EXPECT_EQ(preview.colors().last(), QColor(Qt::red));
    EXPECT_TRUE(pane->list().removeButton()->isEnabled());

    QTest::mouseClick(pane->list().removeButton(), Qt::LeftButton);
    EXPECT_EQ(pane->list().selectedRow(), -1);
    // The editor and the preview both let go of the removed gradient, so neither goes on showing
    // or editing it.
    EXPECT_EQ(stops->gradient(), nullptr);
    EXPECT_EQ(preview.gradient(), nullptr);
}

// The stop's level field and colour well each stand beside a label that
// says what they set, and the label leads to its control.
TEST_F(GradientsPreferencesPaneTest, TheStopsFieldAndColourWellAreLabelled)
{
    const struct
    {
        QWidget *control;
        const char *text;
    } rows[] = {{stops->stopLevelText(), "Stop level (dB):"}, {stops->stopColorWell(), "Stop colour:"}};
    for (const auto &row : rows) {
        const QLabel *label = nullptr;
        // Searches by buddy and not by text, so a label with the right words but no link to its
        // control is not found.
        for (const QLabel *candidate : pane->view()->findChildren<QLabel *>())
            if (candidate->buddy() == row.control)
                label = candidate;
        // Fatal because the next lines dereference the label.
        ASSERT_TRUE(label) << row.text;
        EXPECT_EQ(label->text(), QString::fromUtf8(row.text));
        EXPECT_TRUE(label->isVisible()) << row.text;
    }
}

TEST_F(GradientsPreferencesPaneTest, FactoryGradientsCanBeInspectedButNotChanged)
{
    pane->list().table()->setCurrentRow(0);
    const auto factory = lists.gradients().front();
    ASSERT_FALSE(factory->isCustom());
    EXPECT_FALSE(pane->list().removeButton()->isEnabled());
    EXPECT_FALSE(pane->list().table()->item(0)->flags() & Qt::ItemIsEditable);
    const auto bottom = factory->firstStop();
    click(stops->markerCentre(*bottom));
    EXPECT_EQ(stops->selection().stop, bottom);
    // Selecting works on a factory gradient, yet the selection enables none of the controls.
    EXPECT_EQ(enabled(), (Enabled{false, false, false, false, false}));
    // Level 0 has no finite decibel value, so the field shows the infinity sign.
    EXPECT_EQ(stops->stopLevelText()->text(), QStringLiteral("-∞"));
    const double level = factory->stops()[1]->level();
    // A drag is a second way to edit that bypasses the disabled controls, so it has to be refused
    // separately; the level must stay exactly as read before.
    drag(stops->markerCentre(*factory->stops()[1]), {10, yFor(0.9)});
    EXPECT_EQ(factory->stops()[1]->level(), level);
}

TEST_F(GradientsPreferencesPaneTest, ControlsFollowTheSelectedStop)
{
    const auto gradient = addGradient();
    click(stops->markerCentre(*gradient->firstStop()));
    // An end stop keeps its level and cannot be removed, but its colour can still be changed.
    EXPECT_EQ(enabled(), (Enabled{true, false, true, true, false})) << "the bottom stop";
    EXPECT_EQ(stops->stopLevelText()->text(), QStringLiteral("-∞"));
    click(stops->markerCentre(*gradient->lastStop()));
    EXPECT_EQ(enabled(), (Enabled{true, false, true, false, false})) << "the top stop has no blend";
    EXPECT_EQ(stops->stopLevelText()->text(), QStringLiteral("0"));
    // A spot without a marker, which clears the selection and empties the level field.
    click({60, 5});
    EXPECT_EQ(enabled(), (Enabled{true, false, false, false, false})) << "nothing selected";
    EXPECT_TRUE(stops->stopLevelText()->text().isEmpty());

    click(stops->markerCentre(*gradient->firstStop()));
    QTest::mouseClick(stops->addStopButton(), Qt::LeftButton);
    ASSERT_EQ(gradient->countOfStops(), 3u);
    const auto added = gradient->stops()[1];
    // Halfway between the selected bottom stop at level 0 and the next one at level 1. The green
    // checked below is that of the selected stop.
    EXPECT_DOUBLE_EQ(added->level(), 0.5);
    EXPECT_TRUE(added->blend());
    EXPECT_EQ(added->green(), 1.0);
    // Adding leaves nothing selected, so the new stop must be clicked before its level can be
    // typed.
    EXPECT_EQ(stops->selection().kind, GradientsPreferencesPaneStopsView::Selection::Kind::None);

    click(stops->markerCentre(*added));
    EXPECT_EQ(enabled(), (Enabled{true, true, true, true, true}));
    // 10^(-20 / 20) = 0.1.
    ControlPresses::type(stops->stopLevelText(), QStringLiteral("-20"));
    EXPECT_NEAR(added->level(), 0.1, 1e-12);
    for (const QString &bad : {QStringLiteral("nan"), QStringLiteral("inf"), QStringLiteral("x")}) {
        ControlPresses::type(stops->stopLevelText(), bad);
        EXPECT_NEAR(added->level(), 0.1, 1e-12) << bad.toStdString() << " is refused";
    }
    QTest::mouseClick(stops->stopColorWell(), Qt::LeftButton);
    // The colour reaches the stop while the panel is still open, as the checks before close()
    // show.
    stops->colorPanel()->setCurrentColor(QColor::fromRgbF(0, 0, 1, 0.5f));
    EXPECT_EQ(added->blue(), 1.0);
    EXPECT_NEAR(added->alpha(), 0.5, 0.01);
    stops->colorPanel()->close();
    ControlPresses::press(stops->stopBlendButton());
    EXPECT_FALSE(added->blend());
    // 6 dB would be a level of 10^(6 / 20), about 1.995, which lies beyond the top of the range.
    ControlPresses::type(stops->stopLevelText(), QStringLiteral("+6"));
    EXPECT_EQ(added->level(), 1.0) << "capped at 0 dB";

    const QVariantList stored = defaults.arrayForKey(ApplicationLists::Key::gradients).value_or(QVariantList());
    ASSERT_FALSE(stored.isEmpty());
    EXPECT_EQ(stored.last().toMap().value(Gradient::Key::stops).toList().size(), 3) << "the edit is stored";
    QTest::mouseClick(stops->stopRemoveButton(), Qt::LeftButton);
    EXPECT_EQ(gradient->countOfStops(), 3u) << "a stop at level 1 counts as an end stop";
}

// The level field shows hundredths of a decibel: the factory red stop
// stored as 0.501187 reads "-6", and sending the shown text back (Return,
// or leaving the field) keeps the level it rounds.
TEST_F(GradientsPreferencesPaneTest, LevelFieldShowsHundredthsOfADecibel)
{
    pane->list().table()->setCurrentRow(0);
    const auto factory = lists.gradients().front();
    ASSERT_FALSE(factory->isCustom());
    std::shared_ptr<GradientStop> red;
    // The tolerance allows for the last digits of a stored double but is far too narrow to match a
    // stop at 0.5.
    for (const auto &stop : factory->stops())
        if (std::abs(stop->level() - 0.501187) < 1e-9)
            red = stop;
    ASSERT_TRUE(red) << "the factory gradient has its red stop at -6 dB";
    click(stops->markerCentre(*red));
    EXPECT_EQ(stops->stopLevelText()->text(), QStringLiteral("-6"));

    const auto gradient = addGradient();
    click(stops->markerCentre(*gradient->firstStop()));
    QTest::mouseClick(stops->addStopButton(), Qt::LeftButton);
    const auto added = gradient->stops()[1];
    const struct
    {
        double level;
        // Worked values: 20 * log10(0.5) = -6.0206 gives "-6.02", and 20 * log10(0.3) = -10.4576
        // gives "-10.46". Trailing zeros are dropped.
        const char *shown;
    } cases[] = {{0.5, "-6.02"}, {0.501187, "-6"}, {0.1, "-20"}, {0.3, "-10.46"}, {1e-5, "-100"}};
    for (const auto &c : cases) {
        added->setLevel(c.level);
        // The marker has moved with the level, so its centre is worked out anew for the click.
        click(stops->markerCentre(*added));
        EXPECT_EQ(stops->stopLevelText()->text(), QString::fromUtf8(c.shown)) << c.level;
        QTest::keyClick(stops->stopLevelText(), Qt::Key_Return);
        // Reading "-10.46" back as a number would give about 0.29992 and not 0.3, so an exact
        // match shows that unchanged text is not converted.
        EXPECT_EQ(added->level(), c.level) << "Return on the shown text keeps " << c.level;
    }
}

TEST_F(GradientsPreferencesPaneTest, DragsKeepStopsBetweenTheirNeighboursAndMidpointsFinite)
{
    const auto gradient = addGradient();
    click(stops->markerCentre(*gradient->firstStop()));
    QTest::mouseClick(stops->addStopButton(), Qt::LeftButton);
    const auto middle = gradient->stops()[1];

    // The target lies 50 pixels below the view. The stop halts at position 0.01, just above the
    // bottom stop, so it never takes on level 0.
    drag(stops->markerCentre(*middle), {10, double(stops->height() + 50)});
    EXPECT_NEAR(middle->level(), 4e-5, 1e-12) << "(2 x 0.01)^2 / 10";

    // A second interior stop above, then the lower one dragged past it.
    click(stops->markerCentre(*middle));
    QTest::mouseClick(stops->addStopButton(), Qt::LeftButton);
    ASSERT_EQ(gradient->countOfStops(), 4u);
    // Stops are kept in order of level, so the one added above the middle stop has index 2.
    const auto upper = gradient->stops()[2];
    drag(stops->markerCentre(*middle), {10, yFor(0.9)});
    // Two interior stops may share a level, unlike an interior stop and an end stop, which keep a
    // gap.
    EXPECT_EQ(middle->level(), upper->level()) << "stops at its upper neighbour";

    // Two stops of one level: their midpoint has nowhere to go.
    const double midpoint = middle->midpoint();
    // A midpoint is a fraction of the way from its stop to the following one. With no distance
    // between the two, working out that fraction would divide by zero, so the drag has to leave
    // the old value alone.
    drag(stops->midpointCentre(*middle), {4.5, yFor(0.01)});
    EXPECT_EQ(middle->midpoint(), midpoint);
    EXPECT_TRUE(std::isfinite(middle->midpoint()));

    const auto bottom = gradient->firstStop();
    // Targets beyond either end are clamped to the range 0 to 1, where 0 is the stop itself and 1
    // the following stop.
    drag(stops->midpointCentre(*bottom), {4.5, double(stops->height())});
    EXPECT_EQ(bottom->midpoint(), 0.0) << "below its stop";
    drag(stops->midpointCentre(*bottom), {4.5, 0});
    EXPECT_EQ(bottom->midpoint(), 1.0) << "above the following stop";

    const auto highest = gradient->stops()[2];
    drag(stops->markerCentre(*highest), {10, -50});
    // The gap of 0.01 in position is kept at the top as well: a stop at level 1 would count as an
    // end stop and could no longer be removed.
    EXPECT_EQ(highest->level(), GradientLayer::levelForPosition(0.99)) << "never reaches 1";
}

TEST_F(GradientsPreferencesPaneTest, AnEditReachesWhatTheMetersReadOfTheGradient)
{
    const auto gradient = addGradient();
    // Meters find their gradient by identifier and read its colours on the render side.
    const auto used = lists.gradientForIdentifier(gradient->identifier());
    // The lookup returns the same object and not a copy, which is why the edit below is visible
    // through it.
    ASSERT_EQ(used, gradient);
    // The new gradient changes from green to red at level 0.5, so 0.2 lies in the green part and
    // 0.9 in the red.
    EXPECT_EQ(used->colorForLevel(0.2f), QColor(Qt::green));
    click(stops->markerCentre(*gradient->firstStop()));
    QTest::mouseClick(stops->stopColorWell(), Qt::LeftButton);
    stops->colorPanel()->setCurrentColor(Qt::blue);
    stops->colorPanel()->close();
    EXPECT_EQ(used->colorForLevel(0.2f), QColor(Qt::blue));
    // Recolouring the bottom stop must not touch the part above the step.
    EXPECT_EQ(used->colorForLevel(0.9f), QColor(Qt::red));
}

// The colour well shows the selected stop's colour itself, not a paler
// one, whether the colour was chosen in the panel or the stop was selected
// with it.
TEST_F(GradientsPreferencesPaneTest, TheColourWellShowsTheStopsColour)
{
    const auto gradient = addGradient();
    QPushButton *well = stops->stopColorWell();
    // The well's pixels inside its frame, all of the one colour expected.
    const auto expectWellShows = [&](const QColor &colour, const std::string &where) {
        const QImage drawn = well->grab().toImage();
        // Leaves out a border 3 pixels wide, where the frame is drawn in other colours.
        const QRect inside = QRect(QPoint(0, 0), well->size()).adjusted(3, 3, -3, -3);
        // An empty area would count no wrong pixels and pass. A failure here leaves the lambda but
        // not the test.
        ASSERT_FALSE(inside.isEmpty()) << where;
        int others = 0;
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            for (int x = inside.left(); x <= inside.right(); ++x)
                others += drawn.pixelColor(x, y).rgb() != colour.rgb() ? 1 : 0;
        EXPECT_EQ(others, 0) << where << ": " << drawn.pixelColor(inside.center()).name().toStdString()
                             << " in the middle for " << colour.name().toStdString();
    };
    click(stops->markerCentre(*gradient->firstStop()));
    for (const QColor &colour : {QColor(242, 26, 13), QColor(0, 255, 0), QColor(20, 40, 200)}) {
        QTest::mouseClick(well, Qt::LeftButton);
        stops->colorPanel()->setCurrentColor(colour);
        stops->colorPanel()->close();
        expectWellShows(colour, "chosen");
    }
    // Covers the other way in: the well takes its colour from the selection, without the panel
    // being used.
    click(stops->markerCentre(*gradient->lastStop()));
    expectWellShows(Qt::red, "the top stop selected");
}

// The scale's labels, "0" at the top and "-∞" at the bottom among them,
// stand whole in the view: in the pane as laid out and at other heights,
// read from their frames and from the drawn pixels of the view's edge rows.
TEST_F(GradientsPreferencesPaneTest, ScaleLabelsAreNotCutAtTheEdges)
{
    auto *inPane = pane->view()->findChild<GradientsPreferencesPaneScaleView *>();
    ASSERT_NE(inPane, nullptr);
    GradientsPreferencesPaneScaleView alone;
    const struct
    {
        GradientsPreferencesPaneScaleView *scale;
        // 0 means the height the pane's layout gave; other values are set on the view that stands
        // alone.
        int height;
    } cases[] = {{inPane, 0}, {&alone, 120}, {&alone, 208}, {&alone, 400}};
    for (const auto &c : cases) {
        if (c.height > 0)
            c.scale->resize(32, c.height);
        const std::string where = "height " + std::to_string(c.scale->height());
        ASSERT_GT(c.scale->height(), 60) << where;
        const auto labels = c.scale->labels();
        ASSERT_EQ(labels.size(), 12u);
        // The labels run from the top down, so the last one is the bottom of the scale.
        EXPECT_EQ(labels.back().text, QStringLiteral("-∞"));
        for (const auto &label : labels)
            EXPECT_TRUE(QRectF(c.scale->rect()).contains(label.frame)) << where << " " << label.text.toStdString();
        // The text lies left of the ticks; none of it reaches the edge rows.
        QPalette dark = c.scale->palette();
        // Black on white makes the text measurable: a dark pixel in an edge row can then be put
        // down to a label.
        dark.setColor(QPalette::Window, Qt::white);
        dark.setColor(QPalette::WindowText, Qt::black);
        c.scale->setPalette(dark);
        // Has the widget paint its own background, so the grabbed image is white wherever nothing
        // is drawn.
        c.scale->setAutoFillBackground(true);
        const QImage drawn = c.scale->grab().toImage();
        const qreal ratio = drawn.devicePixelRatio();
        // The image is measured in device pixels and the widget in logical ones. At a width of 32
        // this checks 24 columns at ratio 1 and 48 at ratio 2, leaving out the 8 logical pixels on
        // the right.
        const int textRight = int((c.scale->width() - 8) * ratio);
        for (const int row : {0, drawn.height() - 1})
            for (int x = 0; x < textRight; ++x)
                EXPECT_GT(qGray(drawn.pixel(x, row)), 128) << where << ": text in row " << row << " at " << x;
    }
}

TEST(GradientsPreferencesPaneScaleViewTest, MinusTwentyDecibelsStandsHalfwayUp)
{
    GradientsPreferencesPaneScaleView scale;
    scale.resize(30, 208);
    const double top = scale.positionForDecibel(0);
    const double bottom = scale.positionForDecibel(-std::numeric_limits<double>::infinity());
    // Positions are measured upwards from the bottom edge. An inset of 4 at both ends of a height
    // of 208 leaves 4 to 204, so -20 dB has to stand at 104.
    EXPECT_EQ(bottom, 4);
    EXPECT_EQ(top, 204);
    EXPECT_DOUBLE_EQ(scale.positionForDecibel(-20), (top + bottom) / 2);
}

} // namespace
