#pragma once

namespace tarvo
{
/** Starts libcurl for the whole process, once, before the first transfer.
    libcurl's global start-up is not thread-safe on older versions, and each
    transfer would otherwise run it implicitly on whatever thread comes
    first; here the first caller runs it while any others wait. It is never
    undone: other code in the process (the host) may use libcurl too, and
    libcurl stays loaded for the rest of the process, since a name lookup that
    an ended transfer left behind may still run in it.
    False when libcurl could not start; transfers then fail. Any thread. */
bool initialiseCurl();
} // namespace tarvo
