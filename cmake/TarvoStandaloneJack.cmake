# The standalone program as a JACK client. JUCE 7.0.5's own JACK device takes
# its inputs from another client's ports (two of them, named "in_1", ...),
# so the program brings a device type of its own (plugin/standalone/Jack*),
# which loads libjack at run time: only JACK's headers are needed to build.
# JUCE's standalone holder makes its device manager's types and opens the
# saved device in one constructor; the copy of its header compiled here adds
# the JACK type in between.

find_path(TARVO_JACK_INCLUDE_DIR jack/jack.h)
if(NOT TARVO_JACK_INCLUDE_DIR)
  message(FATAL_ERROR "JACK's headers are missing: install libjack-jackd2-dev (scripts/install-deps)")
endif()

# Gives target the copy of JUCE's standalone holder that adds the JACK device
# type (declared in plugin/standalone/JackAudioDevice.h, which the including
# file includes first) to the device manager before it opens a device.
function(tarvo_standalone_holder_with_jack target folder)
  get_target_property(modules juce::juce_audio_plugin_client INTERFACE_JUCE_MODULE_PATH)
  set(header "juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h")
  tarvo_patched_copy("${modules}/${header}" "${folder}/include/${header}"
    "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/juce-patches/StandaloneHolder.cmake"
    "JUCE's standalone holder has changed; it is compiled as it is, and offers no JACK device."
    copy)
  if(copy)
    # The one header the holder includes by a relative path, from where it is.
    set(forward "${folder}/include/juce_audio_plugin_client/utility/juce_CreatePluginFilter.h")
    tarvo_write_if_changed("${forward}"
      "#include \"${modules}/juce_audio_plugin_client/utility/juce_CreatePluginFilter.h\"\n")
    target_include_directories(${target} BEFORE PRIVATE "${folder}/include")
  endif()
  target_include_directories(${target} SYSTEM PRIVATE "${TARVO_JACK_INCLUDE_DIR}")
endfunction()

# The JUCE switches of a standalone build, for code that includes the
# plug-in client's headers outside the program's own target.
function(tarvo_standalone_definitions target)
  foreach(kind VST VST3 AU AUv3 AAX Unity LV2)
    target_compile_definitions(${target} PRIVATE JucePlugin_Build_${kind}=0)
  endforeach()
  target_compile_definitions(${target} PRIVATE JucePlugin_Build_Standalone=1)
endfunction()
