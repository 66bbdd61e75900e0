/*
 * Tests the form that a network-receive unit supplies through its configuration-view property,
 * comparing the form's fields with the configuration map read back from the unit. Edits are made
 * by widget calls or by key events and must reach the unit at once; changes made on the unit
 * itself must survive the form's next edit. For reception, the test hands over RTP packets and
 * renders blocks itself, with arrival times it makes up, so the sound and the packet counts do not
 * depend on a network or on real time. Labels that follow reception are awaited on the event loop.
 */
#include "support/EventLoopWait.h"
#include "support/RTPPackets.h"

#include "audio/ZEPAudioBufferList.h"
#include "units/ZEPAudioComponent.h"
#include "units/ZEPAudioComponentInstance.h"
#include "units/ZEPNetworkReceiveAudioUnit.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace ZEPAudioUnit;

namespace {

// A network-receive unit and the form its configuration-view property
// makes, with the form's fields (named by their keys).
class ZEPNetworkReceiveViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A null start searches from the first component. The values set at the end are the ones
        // the tests expect in the form, such as port 6000 and 4 channels.
        const ZEPAudioComponent *component =
            ZEPAudioComponent::findNext(nullptr, {TypeGenerator, ZEPFourCharCode("nrcv"), ManufacturerBuiltIn, 0, 0});
        ASSERT_TRUE(component);
        ASSERT_EQ(component->instanceNew(unit), NoError);
        setConfiguration({{"port", 6000}, {"numberOfChannels", 4}, {"jitterDepth", 35}, {"encoding", "L16"}});
    }
    // Asks the unit for its factory and builds a form from it. It may be called again: the new
    // form is made before reset() deletes the old one, and the field pointers are then looked up
    // afresh, since the old ones dangle. Callers wrap it in ASSERT_NO_FATAL_FAILURE because an
    // ASSERT in here returns only from here.
    void makeView()
    {
        ZEPAudioUnitViewFactory factory;
        quint32 size = sizeof factory;
        ASSERT_EQ(unit->getProperty(ConfigurationViewProperty, GlobalScope, 0, &factory, &size), NoError);
        view.reset(factory.makeView(unit.get(), nullptr));
        ASSERT_TRUE(view);
        ASSERT_TRUE(qobject_cast<QFormLayout *>(view->layout()));
        address = view->findChild<QLineEdit *>("address");
        source = view->findChild<QLineEdit *>("source");
        port = view->findChild<QSpinBox *>("port");
        interfaceBox = view->findChild<QComboBox *>("interface");
        channels = view->findChild<QSpinBox *>("numberOfChannels");
        jitterDepth = view->findChild<QSpinBox *>("jitterDepth");
        encoding = view->findChild<QComboBox *>("encoding");
        // A field whose object name has changed stops the test here and not at a null pointer
        // later.
        ASSERT_TRUE(address && source && port && interfaceBox && channels && jitterDepth && encoding);
    }
    // The property's data is the QVariantMap object itself, passed by address with the size of the
    // object, not of its contents. Only the keys in the map change; the others keep their values.
    void setConfiguration(const QVariantMap &configuration)
    {
        EXPECT_EQ(unit->setProperty(ZEPNetworkReceiveAudioUnit::ConfigurationProperty, GlobalScope, 0, &configuration,
                                    sizeof configuration),
                  NoError);
    }
    QVariantMap configuration() const
    {
        // Constructed before the call, because the unit assigns into a live map.
        QVariantMap configuration;
        quint32 size = sizeof configuration;
        EXPECT_EQ(
            unit->getProperty(ZEPNetworkReceiveAudioUnit::ConfigurationProperty, GlobalScope, 0, &configuration, &size),
            0);
        return configuration;
    }

    // Declared before the view, so the form is destroyed while its unit still exists.
    std::unique_ptr<ZEPAudioComponentInstance> unit;
    std::unique_ptr<QWidget> view;
    QLineEdit *address = nullptr;
    QLineEdit *source = nullptr;
    QSpinBox *port = nullptr;
    QComboBox *interfaceBox = nullptr;
    QSpinBox *channels = nullptr;
    QSpinBox *jitterDepth = nullptr;
    QComboBox *encoding = nullptr;
};

TEST_F(ZEPNetworkReceiveViewTest, ShowsTheUnitsConfiguration)
{
    ASSERT_NO_FATAL_FAILURE(makeView());
    EXPECT_EQ(port->value(), 6000);
    EXPECT_EQ(channels->value(), 4);
    EXPECT_EQ(jitterDepth->value(), 35);
    EXPECT_EQ(encoding->currentText(), "L16");
    EXPECT_EQ(address->text(), "0.0.0.0");
    EXPECT_EQ(interfaceBox->currentIndex(), 0) << "the default route's interface";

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
    // Read right after the edit, with no event loop between: the form writes within the change
    // signal.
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
    setConfiguration({{"jitterDepth", 250}, {"numberOfChannels", 8}});
    // Editing one field must not send the whole form as it was filled. A form that did would write
    // the old depth of 35 over the unit's 250; this one keeps 250 and also refreshes its own
    // fields.
    port->setValue(6003);
    const QVariantMap after = configuration();
    EXPECT_EQ(after.value("port").toInt(), 6003);
    EXPECT_EQ(after.value("jitterDepth").toInt(), 250) << "the form wrote its stale depth back";
    EXPECT_EQ(after.value("numberOfChannels").toInt(), 8);
    EXPECT_EQ(jitterDepth->value(), 250);
    EXPECT_EQ(channels->value(), 8);
}

// Types `text` into a field as a user does and presses Return.
void typeAndReturn(QLineEdit *field, const QString &text)
{
    // Selecting all and erasing makes the text replace the old one; with an empty `text` the field
    // is committed empty. sendEvent() delivers each key before it returns, so neither focus nor a
    // shown window is needed.
    field->selectAll();
    QKeyEvent erase(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    QApplication::sendEvent(field, &erase);
    for (const QChar c : text) {
        // The key code can be 0 because a line edit inserts the text the event carries.
        QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(field, &key);
    }
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(field, &enter);
}

// Sends one key straight to the control, which has handled it by the time this returns.
void press(QWidget *control, Qt::Key key)
{
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(control, &event);
}

// A group, its source and an interface set through the form's own
// controls reach the unit; a text the unit refuses is put back.
TEST_F(ZEPNetworkReceiveViewTest, GroupSourceAndInterfaceAreSetThroughTheForm)
{
    ASSERT_NO_FATAL_FAILURE(makeView());
    typeAndReturn(address, "224.0.0.56");
    EXPECT_EQ(configuration().value("address").toString(), "224.0.0.56");
    typeAndReturn(source, "192.0.2.7");
    EXPECT_EQ(configuration().value("source").toString(), "192.0.2.7");
    // Entry 0 is the default route, so a machine without an interface to list would fail here.
    ASSERT_GT(interfaceBox->count(), 1) << "this machine's interfaces are offered";
    press(interfaceBox, Qt::Key_Down);
    EXPECT_EQ(configuration().value("interface").toString(), interfaceBox->itemText(1));
    EXPECT_EQ(interfaceBox->currentIndex(), 1);
    press(interfaceBox, Qt::Key_Up);
    // Entry 0 is stored as an empty string, not as the text it shows.
    EXPECT_EQ(configuration().value("interface").toString(), "") << "back to the default route's";
    press(channels, Qt::Key_Up);
    // One step up from the 4 channels of SetUp().
    EXPECT_EQ(configuration().value("numberOfChannels").toInt(), 5);

    typeAndReturn(address, "pipewire.local");
    EXPECT_EQ(address->text(), "224.0.0.56") << "a name is refused and the group shown again";
    typeAndReturn(source, "");
    EXPECT_EQ(configuration().value("source").toString(), "") << "any source again";
    typeAndReturn(address, "127.0.0.1");
    EXPECT_EQ(configuration().value("address").toString(), "127.0.0.1") << "unicast again";
}

// L16 packets to a unit set to L24: the form says what arrives and what to
// choose, and counts them refused; the user chooses L16 in the Encoding
// pop-up, the message goes, and the tone plays at its level. The counts
// follow while the form is open.
TEST_F(ZEPNetworkReceiveViewTest, AStreamThatDisagreesIsToldAndPlaysOnceTheEncodingIsChosen)
{
    // The unit expects L24 while the packets below carry L16. A depth of 1 ms equals one packet:
    // 48 frames at 48000 Hz.
    setConfiguration(
        {{"address", "127.0.0.1"}, {"port", 0}, {"encoding", "L24"}, {"numberOfChannels", 2}, {"jitterDepth", 1}});
    const auto format =
        ZEPCanonicalStreamFormat(48000, 2, FormatFlagIsFloat | FormatFlagIsPacked | FormatFlagIsNonInterleaved);
    // Set before initialize(), with two separate float channels to match the two-channel buffer
    // made below.
    ASSERT_EQ(unit->setProperty(StreamFormatProperty, OutputScope, 0, &format, sizeof format), NoError);
    ASSERT_EQ(unit->initialize(), NoError);
    // The cast holds because SetUp() made the unit from the network-receive component.
    auto *receiver = static_cast<ZEPNetworkReceiveAudioUnit *>(unit.get());
    const auto buffer = ZEPAudioBufferList::create(2, 512);
    ASSERT_TRUE(buffer->setFrames(48));
    quint16 sequence = 1;
    auto arrival = std::chrono::steady_clock::now();
    // One packet of the sender's L16 stereo sine, one block played.
    const auto sendAndPlay = [&] {
        // The timestamp and the sine's start both advance by 48 frames a packet, so the tone runs
        // on without a break from one packet to the next.
        const std::vector<quint8> bytes = RTPPackets::packet(sequence, quint32(sequence) * 48, 7,
                                                             RTPPackets::sinePayload(quint64(sequence) * 48, 48, 2, 2));
        receiver->receiveDatagram(bytes.data(), bytes.size(), RTPPackets::loopback(5000), arrival);
        ++sequence;
        // Arrivals are exactly 1 ms apart, however long the test takes, so no jitter is measured.
        arrival += std::chrono::milliseconds(1);
        ZEPAudioTimeStamp stamp;
        EXPECT_EQ(unit->render(nullptr, &stamp, 0, 48, buffer->audioBufferList()), NoError);
    };
    ASSERT_NO_FATAL_FAILURE(makeView());
    auto *mismatch = view->findChild<QLabel *>("mismatch");
    auto *reception = view->findChild<QLabel *>("reception");
    ASSERT_TRUE(mismatch && reception);
    view->show();
    EXPECT_FALSE(mismatch->isVisible()) << "nothing to tell yet";

    for (int p = 0; p < 10; ++p) {
        sendAndPlay();
        EXPECT_EQ(buffer->magnitude(), 0.0f) << "silence, not noise";
    }
    EXPECT_TRUE(spinMainLoopUntil([&] { return mismatch->isVisible(); }));
    // A payload is 48 frames of 2 channels at 2 bytes, 192 bytes. Read as L24 stereo, at 6 bytes a
    // frame, that makes 32 frames, while the timestamps advance by 48; at the 4 bytes of L16
    // stereo the two agree.
    EXPECT_EQ(mismatch->text(), "Packets of 48 frames by their timestamps, 32 as L24 stereo: the sender may send L16.");
    EXPECT_TRUE(spinMainLoopUntil([&] {
        return reception->text() == "Packets played: 0 · refused: 10 · underruns: 0";
    })) << reception->text().toStdString();

    ASSERT_EQ(encoding->currentText(), "L24");
    // L16 is the entry above L24 in the pop-up.
    press(encoding, Qt::Key_Up);
    EXPECT_EQ(configuration().value("encoding").toString(), "L16");
    EXPECT_FALSE(mismatch->isVisible()) << "gone with the choice";
    double sum = 0, peak = 0;
    for (int p = 0; p < 100; ++p) {
        sendAndPlay();
        // The first two blocks are left out because the unit is still filling its buffer; the sums
        // cover the other 98.
        for (quint32 i = 0; p >= 2 && i < 48; ++i) {
            const double x = buffer->valueAtFrame(i, 0);
            sum += x * x;
            peak = std::max(peak, std::abs(x));
        }
    }
    EXPECT_NEAR(20 * std::log10(peak), -10.0, 0.05);
    // The mean is over 98 blocks of 48 frames. A sine's RMS level is 3 dB below its peak, hence
    // -13 for a peak of -10.
    EXPECT_NEAR(10 * std::log10(sum / (98 * 48)), -13.0, 0.05);
    EXPECT_FALSE(mismatch->isVisible());
    // Two packets are kept, more than the 1 ms chosen, which stays.
    auto *inUse = view->findChild<QLabel *>("jitterDepthInUse");
    ASSERT_TRUE(inUse);
    EXPECT_TRUE(spinMainLoopUntil([&] { return inUse->text() == "in use: 2.0 ms"; })) << inUse->text().toStdString();
    EXPECT_TRUE(inUse->isVisible());
    EXPECT_EQ(jitterDepth->value(), 1);

    // Of the 100 packets accepted, 98 were played in the loop and two are still held. Two of these
    // blocks play them, which makes 100, and the third finds nothing and counts as the one
    // underrun.
    for (int block = 0; block < 3; ++block) { // the two packets kept, then nothing: dry
        ZEPAudioTimeStamp stamp;
        EXPECT_EQ(unit->render(nullptr, &stamp, 0, 48, buffer->audioBufferList()), NoError);
    }
    EXPECT_TRUE(spinMainLoopUntil([&] {
        return reception->text() == "Packets played: 100 · refused: 10 · underruns: 1";
    })) << reception->text().toStdString();
    EXPECT_EQ(unit->uninitialize(), NoError);
}

// The form is registered for the network-receive unit's class alone:
// another unit has no configuration view, and no unit takes one.
TEST(ZEPAudioUnitViewRegistry, OnlyTheUnitClassOfAViewHasIt)
{
    const struct
    {
        quint32 type;
        quint32 subtype;
        bool hasView;
    } rows[] = {{TypeGenerator, ZEPFourCharCode("nrcv"), true},
                {TypeEffect, ZEPFourCharCode("pmeq"), false},
                {TypeFormatConverter, ZEPFourCharCode("conv"), false}};
    for (const auto &row : rows) {
        const ZEPAudioComponent *component =
            ZEPAudioComponent::findNext(nullptr, {row.type, row.subtype, ManufacturerBuiltIn, 0, 0});
        ASSERT_TRUE(component);
        SCOPED_TRACE(component->name().toStdString());
        std::unique_ptr<ZEPAudioComponentInstance> unit;
        ASSERT_EQ(component->instanceNew(unit), NoError);
        quint32 size = 0;
        bool writable = true;
        // A unit without a view reports the property as unknown, not as present but empty.
        EXPECT_EQ(unit->getPropertyInfo(ConfigurationViewProperty, GlobalScope, 0, &size, &writable),
                  row.hasView ? NoError : InvalidProperty);
        ZEPAudioUnitViewFactory factory;
        size = sizeof factory;
        EXPECT_EQ(unit->getProperty(ConfigurationViewProperty, GlobalScope, 0, &factory, &size),
                  row.hasView ? NoError : InvalidProperty);
        // A refused request leaves the factory as it was constructed, with no function in it.
        EXPECT_EQ(factory.makeView != nullptr, row.hasView);
        // The answers differ: where the view exists the property is known but read-only, elsewhere
        // it is unknown for writing too.
        EXPECT_EQ(unit->setProperty(ConfigurationViewProperty, GlobalScope, 0, &factory, sizeof factory),
                  row.hasView ? PropertyNotWritable : InvalidProperty);
    }
}

} // namespace
