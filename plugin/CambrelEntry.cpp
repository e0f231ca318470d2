// The plug-in's only exported symbols: the VST 2 entry point, under its
// current name and the legacy name that older hosts look up.

#include "CambrelDescription.h"
#include "vst2/EffectInstance.h"

#ifdef _WIN32
#define CAMBREL_EXPORT extern "C" __declspec(dllexport)
#else
#define CAMBREL_EXPORT extern "C" __attribute__((visibility("default")))
#endif

CAMBREL_EXPORT tarvo::vst2::Effect* VSTPluginMain(tarvo::vst2::HostCallback host)
{
    return tarvo::vst2::createEffect(host, cambrel::vst2Description());
}

CAMBREL_EXPORT tarvo::vst2::Effect* cambrelLegacyMain(tarvo::vst2::HostCallback host) __asm__("main");

tarvo::vst2::Effect* cambrelLegacyMain(tarvo::vst2::HostCallback host)
{
    return VSTPluginMain(host);
}
