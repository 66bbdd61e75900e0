/*
 * The base head refuses to start or stop and leaves the error untouched; it takes its two roles
 * from the settings once the base class has accepted them.
 */
#include "graph/ZEPHeadAudioProcessor.h"

#include "foundation/archives/ZEPPropertyList.h"

ZEP_REGISTER_PROCESSOR(ZEPHeadAudioProcessor)

bool ZEPHeadAudioProcessor::start(ZEPErrorRef *)
{
    return false;
}

bool ZEPHeadAudioProcessor::stop(ZEPErrorRef *)
{
    return false;
}

bool ZEPHeadAudioProcessor::setSettings(const QVariantMap &settings, ZEPErrorRef *error)
{
    if (!ZEPAudioProcessor::setSettings(settings, error))
        return false;
    // Where no boolean is found, the flag keeps its value.
    if (auto input = ZEPPlist::boolean(settings, {QStringLiteral("isInputHead")}))
        inputHead_ = *input;
    if (auto render = ZEPPlist::boolean(settings, {QStringLiteral("isRenderHead")}))
        renderHead_ = *render;
    return true;
}
