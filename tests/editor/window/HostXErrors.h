#pragma once

namespace tarvo::test
{
/** Installs an X error handler that ignores errors, as every host does;
    JUCE installs its own only in applications. Kept apart so that no test
    sees the X headers' macros. */
void ignoreXErrors();
} // namespace tarvo::test
