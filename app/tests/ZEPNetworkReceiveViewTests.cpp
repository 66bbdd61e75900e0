/*
 * Checks that the form a network-receive unit offers and the unit's own configuration stay in step
 * in both directions. The fixture creates the unit and gives it a known configuration; each test
 * then has the unit's view factory build the form and picks the fields out by their rows. Field
 * edits are read back from the unit with configuration(), and changes made with setConfiguration()
 * are looked for in the fields. The field pointers belong to the current view, so makeView() has
 * to run before a test uses them.
 */
#include "platform/ZEPAudioComponent.h"
#include "platform/ZEPAudioComponentInstance.h"
#include "platform/ZEPNetworkReceiveAudioUnit.h"

#include <QComboBox>
#include <QFormLayout>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <memory>

using namespace ZEPAudioUnit;

namespace {

// A network-receive unit and the form its configuration-view property
// makes, with the form's fields in their rows.
class ZEPNetworkReceiveViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const ZEPAudioComponent *component = ZEPAudioComponent::findNext(
            nullptr, {TypeGenerator, ZEPFourCharCode("nrcv"), ManufacturerBuiltIn, 0, 0});
        ASSERT_TRUE(component);
        // A fatal failure in SetUp keeps GoogleTest from running the test body, so no test meets a
        // null unit.
        ASSERT_EQ(component->instanceNew(unit), NoError);
        setConfiguration({{"port", 6000}, {"numberOfChannels", 4}, {"jitterDepth", 35}, {"encoding", "L16"}});
    }
    void makeView()
    {
        ZEPAudioUnitViewFactory factory;
        quint32 size = sizeof factory;
        ASSERT_EQ(unit->getProperty(ConfigurationViewProperty, GlobalScope, 0, &factory, &size), NoError);
        // The new form is made before reset() destroys the old one; pointers to the old fields
        // dangle until they are assigned again below.
        view.reset(factory.makeView(unit.get(), nullptr));
        ASSERT_TRUE(view);
        auto *form = qobject_cast<QFormLayout *>(view->layout());
        ASSERT_TRUE(form);
        // Rows are fixed: port, channels, jitter depth, encoding. A field of another widget class
        // casts to null and fails the last check, but two spin boxes that swapped rows would show
        // only in their values.
        port = qobject_cast<QSpinBox *>(form->itemAt(0, QFormLayout::FieldRole)->widget());
        channels = qobject_cast<QSpinBox *>(form->itemAt(1, QFormLayout::FieldRole)->widget());
        jitterDepth = qobject_cast<QSpinBox *>(form->itemAt(2, QFormLayout::FieldRole)->widget());
        encoding = qobject_cast<QComboBox *>(form->itemAt(3, QFormLayout::FieldRole)->widget());
        ASSERT_TRUE(port && channels && jitterDepth && encoding);
    }
    void setConfiguration(const QVariantMap &configuration)
    {
        EXPECT_EQ(unit->setProperty(ZEPNetworkReceiveAudioUnit::ConfigurationProperty, GlobalScope, 0, &configuration,
                                    sizeof configuration),
                  NoError);
    }
    QVariantMap configuration() const
    {
        QVariantMap configuration;
        quint32 size = sizeof configuration;
        unit->getProperty(ZEPNetworkReceiveAudioUnit::ConfigurationProperty, GlobalScope, 0, &configuration, &size);
        return configuration;
    }

    // Declared before the view, so the view is destroyed first, while its unit still exists.
    std::unique_ptr<ZEPAudioComponentInstance> unit;
    std::unique_ptr<QWidget> view;
    QSpinBox *port = nullptr;
    QSpinBox *channels = nullptr;
    QSpinBox *jitterDepth = nullptr;
    QComboBox *encoding = nullptr;
};

TEST_F(ZEPNetworkReceiveViewTest, ShowsTheUnitsConfiguration)
{
    // An ASSERT inside makeView() leaves only that helper; this wrapper ends the test too, before
    // a null field is used.
    ASSERT_NO_FATAL_FAILURE(makeView());
    EXPECT_EQ(port->value(), 6000);
    EXPECT_EQ(channels->value(), 4);
    EXPECT_EQ(jitterDepth->value(), 35);
    EXPECT_EQ(encoding->currentText(), "L16");

    // A form made after the unit changed shows the new values.
    setConfiguration({{"port", 6100}, {"encoding", "L24"}});
    ASSERT_NO_FATAL_FAILURE(makeView());
    EXPECT_EQ(port->value(), 6100);
    EXPECT_EQ(encoding->currentText(), "L24");
    EXPECT_EQ(channels->value(), 4) << "unchanged keys keep their values";
}

TEST_F(ZEPNetworkReceiveViewTest, EditedFieldsGoToTheUnit)
{
    ASSERT_NO_FATAL_FAILURE(makeView());
    port->setValue(6002);
    // Read without running the event loop: an edit has to reach the unit before setValue()
    // returns.
    EXPECT_EQ(configuration().value("port").toInt(), 6002);
    jitterDepth->setValue(120);
    encoding->setCurrentText("L24");
    const QVariantMap after = configuration();
    EXPECT_EQ(after.value("port").toInt(), 6002);
    EXPECT_EQ(after.value("jitterDepth").toInt(), 120);
    EXPECT_EQ(after.value("encoding").toString(), "L24");
    EXPECT_EQ(after.value("numberOfChannels").toInt(), 4);
}

TEST_F(ZEPNetworkReceiveViewTest, UnitChangesAppearOnTheNextEditAndAreKept)
{
    ASSERT_NO_FATAL_FAILURE(makeView());
    // Behind the open form the unit goes from depth 35 and 4 channels to 250 and 8. The port edit
    // must then change the port alone and bring the other fields up to date.
    setConfiguration({{"jitterDepth", 250}, {"numberOfChannels", 8}});
    port->setValue(6003);
    const QVariantMap after = configuration();
    EXPECT_EQ(after.value("port").toInt(), 6003);
    EXPECT_EQ(after.value("jitterDepth").toInt(), 250) << "the form wrote its stale depth back";
    EXPECT_EQ(after.value("numberOfChannels").toInt(), 8);
    EXPECT_EQ(jitterDepth->value(), 250);
    EXPECT_EQ(channels->value(), 8);
}

} // namespace
