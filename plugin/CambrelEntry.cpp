// The plug-in's only exported symbols: the VST 2 entry point, under its
// current name and the legacy name that older Linux hosts look up.

#include "CambrelDescription.h"
#include "vst2/EffectInstance.h"

extern "C" __attribute__((visibility("default"))) tarvo::vst2::Effect*
VSTPluginMain(tarvo::vst2::HostCallback host)
{
    return tarvo::vst2::createEffect(host, cambrel::vst2Description());
}

extern "C" __attribute__((visibility("default"))) tarvo::vst2::Effect*
cambrelLegacyMain(tarvo::vst2::HostCallback host) __asm__("main");

tarvo::vst2::Effect* cambrelLegacyMain(tarvo::vst2::HostCallback host)
{
    return VSTPluginMain(host);
}
