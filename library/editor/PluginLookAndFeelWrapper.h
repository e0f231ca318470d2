#pragma once

#include "editor/PluginLookAndFeel.h"

namespace tarvo
{
/** A PluginLookAndFeel that is the process-wide default look and feel for as
    long as it exists, so that windows without a look and feel of their own
    are drawn, and their default fonts set, the same way. */
class PluginLookAndFeelWrapper : public PluginLookAndFeel
{
public:
    PluginLookAndFeelWrapper();
    ~PluginLookAndFeelWrapper() override;
};
} // namespace tarvo
