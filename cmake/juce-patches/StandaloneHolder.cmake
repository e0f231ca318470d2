# Changes to JUCE 7.0.5's standalone holder
# (Standalone/juce_StandaloneFilterWindow.h), applied by tarvo_patched_copy.

# The device manager gets our JACK device type (plugin/standalone/
# JackAudioDevice.h, included first by the including file) after JUCE's own
# types and before the saved device is opened.
tarvo_juce_patch([=[        deviceManager.addAudioCallback (&maxSizeEnforcer);]=]
  [=[        ::cambrel::addJackDeviceType (deviceManager, JucePlugin_Name);
        deviceManager.addAudioCallback (&maxSizeEnforcer);]=])
