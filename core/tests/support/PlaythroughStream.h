#pragma once

#include "support/GraphDescriptions.h"

#include "devices/ZEPAudioPlaythrough.h"
#include "graph/ZEPAudioStream.h"

#include <memory>

/*
    The playthrough between two heads, as the application's graph has it:
    input head -> playthrough -> fader (TestGainProcessor) -> render head,
    with the heads' classes and settings given:

        auto stream = playthroughStream("ZEPHardwareAudioProcessor", {}, "ZEPHardwareAudioProcessor", {});
        ZEPAudioPlaythrough *through = processorIn<ZEPAudioPlaythrough>(*stream, "playthrough");
*/
inline std::shared_ptr<ZEPAudioStream> playthroughStream(const char *inputClass, QVariantMap inputSettings,
                                                         const char *renderClass, QVariantMap renderSettings,
                                                         double gain = 1.0)
{
    inputSettings.insert("isInputHead", true);
    renderSettings.insert("isRenderHead", true);
    return ZEPAudioStream::streamWithDescription({
        {"processors", QVariantList{processorEntry(inputClass, "input", inputSettings),
                                    processorEntry("ZEPAudioPlaythrough", "playthrough"),
                                    processorEntry("TestGainProcessor", "fader", {{"gain", gain}}),
                                    processorEntry(renderClass, "output", renderSettings)}},
        {"connections", QVariantList{connectionEntry("inputToPlaythrough", "input", "playthrough"),
                                     connectionEntry("playthroughToFader", "playthrough", "fader"),
                                     connectionEntry("faderToOutput", "fader", "output")}},
    });
}
