/*
 * Feeds a few serialized property lists to the network source settings' fuzz entry point from
 * within an ordinary GoogleTest run.
 */
#include "support/FuzzInputs.h"

#include "foundation/archives/ZEPPropertyList.h"

#include <gtest/gtest.h>

// Declared by hand, so the parameter types must match the definition's or the test program does
// not link.
int NetworkSourceSettingsFuzzOneInput(const std::uint8_t *data, std::size_t size);

// What the defaults file holds under the network settings comes from
// outside: stored forms, mutated, never leave the source with settings it
// would refuse.
TEST(NetworkSourceSettings, FuzzTargetSurvivesDeterministicInput)
{
    // One well-formed dictionary, one in XML with a port above 65535 and text for the numeric
    // jitterDepth, and one whose root is an array.
    const QList<QByteArray> seeds = {
        ZEPPropertyList::write(QVariantMap{{"address", "239.69.1.1"},
                                           {"source", "192.0.2.7"},
                                           {"interface", "lo"},
                                           {"port", qint64(6001)},
                                           {"numberOfChannels", qint64(8)},
                                           {"jitterDepth", qint64(40)},
                                           {"encoding", "L16"}},
                               ZEPPropertyList::Format::Binary),
        ZEPPropertyList::write(QVariantMap{{"port", qint64(70000)}, {"encoding", "L20"}, {"jitterDepth", "ten"}},
                               ZEPPropertyList::Format::XML),
        ZEPPropertyList::write(QVariantList{"port", qint64(5004)}, ZEPPropertyList::Format::Binary),
    };
    // The test itself asserts nothing, so a failure has to come out of this call.
    FuzzInputs::run(seeds, 2000, 20261217, NetworkSourceSettingsFuzzOneInput);
}
