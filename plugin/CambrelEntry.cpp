// The plug-in's only exported symbols: the VST 2 entry point, under its
// current name and the legacy name that older Linux hosts look up.

#include "CambrelAudioProcessor.h"
#include "CambrelIdentity.h"

#include "vst2/EffectInstance.h"

namespace
{
const tarvo::vst2::PluginDescription& cambrelDescription()
{
    static const tarvo::vst2::PluginDescription description = [] {
        const auto product = cambrel::productInfo();
        tarvo::vst2::PluginDescription d;
        d.effectName = product.name;
        d.vendorName = product.vendor;
        d.productName = product.name;
        d.uniqueId = cambrel::uniqueId;
        d.version = product.versionCode;
        d.category = tarvo::vst2::PlugCategory::effect;
        d.numInputs = cambrel::numInputChannels;
        d.numOutputs = cambrel::numOutputChannels;
        d.inputPinLabels = {"A Left", "A Right", "B Left", "B Right"};
        d.outputPinLabels = {"Left", "Right"};
        d.inputOnlyChannelsAreReadOnly = true; // processBlock only reads B
        d.createProcessor = [] { return createPluginFilter(); };
        return d;
    }();
    return description;
}
} // namespace

extern "C" __attribute__((visibility("default"))) tarvo::vst2::Effect* VSTPluginMain(tarvo::vst2::HostCallback host)
{
    return tarvo::vst2::createEffect(host, cambrelDescription());
}

extern "C" __attribute__((visibility("default"))) tarvo::vst2::Effect* cambrelLegacyMain(tarvo::vst2::HostCallback host)
    __asm__("main");

tarvo::vst2::Effect* cambrelLegacyMain(tarvo::vst2::HostCallback host)
{
    return VSTPluginMain(host);
}
