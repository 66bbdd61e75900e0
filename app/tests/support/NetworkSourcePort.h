#pragma once

#include "graph/ZEPAudioStream.h"
#include "stream/NetworkAudioGenerator.h"

#include <gtest/gtest.h>

// Points the stream's network source ("network") at `port`, 0 for one the
// system picks, as its Settings sheet does: a test never receives on the
// default port, which any RTP receiver of the machine, or another test
// program, may hold.
inline void setNetworkSourcePort(ZEPAudioStream &stream, quint16 port = 0)
{
    auto *network = dynamic_cast<NetworkAudioGenerator *>(stream.processorWithIdentifier(QStringLiteral("network")));
    ASSERT_TRUE(network);
    ZEPErrorRef error;
    EXPECT_TRUE(network->setSettings(
        {{QStringLiteral("configuration"), QVariantMap{{QStringLiteral("port"), qint64(port)}}}}, &error))
        << (error ? error->description().toStdString() : std::string());
}
