#pragma once

#include <jack/jack.h>

namespace cambrel
{
/** The functions of the JACK library that the standalone program calls,
    looked up when first asked for, so that the program starts where no JACK
    library is installed. The header gives only the types; nothing links
    libjack. */
struct JackLibrary
{
    decltype(&::jack_client_open) clientOpen = nullptr;
    decltype(&::jack_client_close) clientClose = nullptr;
    decltype(&::jack_get_client_name) getClientName = nullptr;
    decltype(&::jack_activate) activate = nullptr;
    decltype(&::jack_deactivate) deactivate = nullptr;
    decltype(&::jack_set_process_callback) setProcessCallback = nullptr;
    decltype(&::jack_set_buffer_size_callback) setBufferSizeCallback = nullptr;
    decltype(&::jack_set_xrun_callback) setXRunCallback = nullptr;
    decltype(&::jack_on_info_shutdown) onInfoShutdown = nullptr;
    decltype(&::jack_get_sample_rate) getSampleRate = nullptr;
    decltype(&::jack_get_buffer_size) getBufferSize = nullptr;
    decltype(&::jack_port_register) portRegister = nullptr;
    decltype(&::jack_port_get_buffer) portGetBuffer = nullptr;
    decltype(&::jack_port_name) portName = nullptr;
    decltype(&::jack_port_by_name) portByName = nullptr;
    decltype(&::jack_port_flags) portFlags = nullptr;
    decltype(&::jack_port_type) portType = nullptr;
    decltype(&::jack_connect) connect = nullptr;
    decltype(&::jack_set_error_function) setErrorFunction = nullptr;
    decltype(&::jack_set_info_function) setInfoFunction = nullptr;

    /** The library, loaded once per process (any thread); nullptr when it or one of the functions is
        missing. JACK's own messages are silenced: the program says what matters in its own words. */
    static const JackLibrary* get();
};
} // namespace cambrel
