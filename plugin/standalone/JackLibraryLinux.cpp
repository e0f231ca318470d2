// The Linux half: libjack.so.0 through dlopen (the JACK server's library, or
// PipeWire's stand-in for it). The Windows build has no standalone program.

#include "JackLibrary.h"

#include <dlfcn.h>

namespace cambrel
{
namespace
{
// Looks up one symbol and stores it in the given field, cast to that field's own function type. It
// returns false when dlsym finds nothing, so the && chain below stops at the first missing name.
template <typename Function> bool lookUp(void* library, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

// Given to JACK as both its error and its info function, so every message the library would print
// is dropped.
void ignoreMessage(const char*) {}

// Returns a JackLibrary with every field filled, or a default one with every field null. A struct
// with only some fields filled never leaves this function.
JackLibrary load()
{
    // RTLD_NOW resolves the library's symbols while it loads. RTLD_LOCAL keeps them out of the
    // global namespace, so they are reached only through dlsym.
    void* library = dlopen("libjack.so.0", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        return {};
    JackLibrary jack;
    const bool complete = lookUp(library, "jack_client_open", jack.clientOpen) &&
                          lookUp(library, "jack_client_close", jack.clientClose) &&
                          lookUp(library, "jack_get_client_name", jack.getClientName) &&
                          lookUp(library, "jack_activate", jack.activate) &&
                          lookUp(library, "jack_deactivate", jack.deactivate) &&
                          lookUp(library, "jack_set_process_callback", jack.setProcessCallback) &&
                          lookUp(library, "jack_set_buffer_size_callback", jack.setBufferSizeCallback) &&
                          lookUp(library, "jack_set_xrun_callback", jack.setXRunCallback) &&
                          lookUp(library, "jack_on_info_shutdown", jack.onInfoShutdown) &&
                          lookUp(library, "jack_get_sample_rate", jack.getSampleRate) &&
                          lookUp(library, "jack_get_buffer_size", jack.getBufferSize) &&
                          lookUp(library, "jack_port_register", jack.portRegister) &&
                          lookUp(library, "jack_port_get_buffer", jack.portGetBuffer) &&
                          lookUp(library, "jack_port_name", jack.portName) &&
                          lookUp(library, "jack_port_by_name", jack.portByName) &&
                          lookUp(library, "jack_port_flags", jack.portFlags) &&
                          lookUp(library, "jack_port_type", jack.portType) &&
                          lookUp(library, "jack_connect", jack.connect) &&
                          lookUp(library, "jack_set_error_function", jack.setErrorFunction) &&
                          lookUp(library, "jack_set_info_function", jack.setInfoFunction);
    // When one function is missing, the half-filled local is dropped and the handle is closed, so
    // "no JACK" is the all-null struct.
    if (!complete)
    {
        dlclose(library);
        return {};
    }
    // Done once, at load, before any client can be opened.
    jack.setErrorFunction(ignoreMessage);
    jack.setInfoFunction(ignoreMessage);
    // The library stays loaded: its threads may outlive any one client.
    return jack;
}
} // namespace

const JackLibrary* JackLibrary::get()
{
    // The function-local static is initialised once and thread-safely, on the first call. Later
    // calls reuse its result without trying dlopen again. Testing clientOpen alone suffices
    // because load fills all fields or none.
    static const JackLibrary library = load();
    return library.clientOpen != nullptr ? &library : nullptr;
}
} // namespace cambrel
