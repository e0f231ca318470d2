/*
 * Builds, once each, the descriptions the VST 2 and CLAP clients hand to hosts, both filled from
 * productInfo and both creating the processor through createPluginFilter. Each sits in a
 * function-local static, initialised on the first call and returned by reference after.
 */
#include "CambrelDescription.h"

#include "CambrelAudioProcessor.h"
#include "CambrelIdentity.h"

namespace cambrel
{
const tarvo::vst2::PluginDescription& vst2Description()
{
    static const tarvo::vst2::PluginDescription description = []
    {
        const auto product = productInfo();
        tarvo::vst2::PluginDescription d;
        d.effectName = product.name;
        d.vendorName = product.vendor;
        d.productName = product.name;
        d.uniqueId = uniqueId;
        d.version = product.versionCode;
        d.category = tarvo::vst2::PlugCategory::effect;
        d.numInputs = numInputChannels;
        d.numOutputs = numOutputChannels;
        // Labels follow the buffer's layout: A on channels 0 and 1, B on 2 and 3.
        d.inputPinLabels = {"A Left", "A Right", "B Left", "B Right"};
        d.outputPinLabels = {"Left", "Right"};
        d.inputOnlyChannelsAreReadOnly = true; // processBlock only reads B
        d.createProcessor = [] { return createPluginFilter(); };
        return d;
    }();
    return description;
}

const tarvo::clap::ClientDescription& clapDescription()
{
    static const tarvo::clap::ClientDescription description = []
    {
        const auto product = productInfo();
        tarvo::clap::ClientDescription d;
        // The id and URL come from build-time macros; the other strings are copied from
        // productInfo.
        d.id = CAMBREL_CLAP_ID;
        d.name = product.name.toStdString();
        d.vendor = product.vendor.toStdString();
        d.url = CAMBREL_WEBSITE_URL;
        d.version = product.versionString.toStdString();
        d.description = "Compares two stereo signals, A and B, at a matched level";
        d.features = {"audio-effect", "utility", "analyzer", "stereo"};
        d.createProcessor = [] { return createPluginFilter(); };
        return d;
    }();
    return description;
}
} // namespace cambrel
