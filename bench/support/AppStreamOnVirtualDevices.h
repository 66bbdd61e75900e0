#pragma once

#include "application/ApplicationDelegate.h"
#include "meters/settings/ApplicationLists.h"
#include "stream/Stream.h"

#include "foundation/observation/ZEPUserDefaults.h"
#include "support/VirtualDevices.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

// What the benchmarks of the application's stream share: the stream over
// a virtual input (its sine) and output chosen in private defaults.
namespace appstream {

// `stream` is null, with the reason told to the benchmark, when it cannot
// be made. Made after the application (and the manual clock, when one is
// used).
struct BenchStream
{
    BenchStream(benchmark::State &state, const ZEPVirtualAudioBackend::Configuration &inputConfiguration,
                const ZEPVirtualAudioBackend::Configuration &outputConfiguration)
        : input(inputConfiguration),
          output(outputConfiguration),
          defaults(folder.filePath(QStringLiteral("defaults.plist"))),
          delegate(defaults)
    {
        defaults.registerDefaults({{"bundles", ApplicationLists::defaultBundles()}});
        if (!defaults.setObject(inputConfiguration.uid, QStringLiteral("inputDeviceUID"))
            || !defaults.setObject(outputConfiguration.uid, QStringLiteral("outputDeviceUID"))
            || !defaults.setObject(true, QStringLiteral("inputDeviceEnabled"))) {
            state.SkipWithError("the devices could not be chosen");
            return;
        }
        delegate.lists().load();
        stream = Stream::make(&delegate);
        if (!stream)
            state.SkipWithError("no stream");
    }

    ScopedVirtualAudioDevice input;
    ScopedVirtualAudioDevice output;
    QTemporaryDir folder;
    ZEPUserDefaults defaults;
    ApplicationDelegate delegate;
    std::shared_ptr<Stream> stream;
};

} // namespace appstream
