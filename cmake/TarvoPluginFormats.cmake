# A plug-in in the formats that JUCE's own wrappers provide (LV2, VST3 and a
# standalone program), without compiling JUCE again: each format target
# compiles only its wrapper from juce_audio_plugin_client, with the product's
# JucePlugin_* settings, and links the processor library and tarvo_juce.
# juce_add_plugin would build every JUCE module once more into a shared-code
# target of its own.

get_target_property(TARVO_JUCE_MODULES_DIR juce::juce_audio_plugin_client INTERFACE_JUCE_MODULE_PATH)
set(TARVO_PLUGIN_CLIENT_DIR "${TARVO_JUCE_MODULES_DIR}/juce_audio_plugin_client")

# Writes a copy of one of JUCE's files with the changes of a patch list (a
# file of tarvo_juce_patch calls in cmake/juce-patches, which says why each
# is made), to be compiled in its place; the copy is rewritten only when it
# changes. Sets out_var to the copy, or to an empty text when a text to
# replace is no longer there (JUCE has changed: the warning asks to check the
# faults again).
function(tarvo_patched_copy original copy patches warning out_var)
  file(READ "${original}" source)
  set(missing "")
  include("${patches}")
  if(missing)
    message(WARNING "${warning} (${patches}: not found: ${missing})")
    set(${out_var} "" PARENT_SCOPE)
    return()
  endif()
  tarvo_write_if_changed("${copy}" "${source}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${original}" "${patches}")
  set(${out_var} "${copy}" PARENT_SCOPE)
endfunction()

# Writes a generated file only when its text changes, so that what includes
# it is not compiled again at every configure.
function(tarvo_write_if_changed path text)
  if(EXISTS "${path}")
    file(READ "${path}" existing)
  endif()
  if(NOT existing STREQUAL text)
    file(WRITE "${path}" "${text}")
  endif()
endfunction()

# One change of a patch list: every occurrence of the text is replaced. The
# texts are bracket arguments, so the C++ stays exactly as written.
function(tarvo_juce_patch text replacement)
  string(FIND "${source}" "${text}" at)
  if(at EQUAL -1)
    string(REGEX MATCH "[^\n]*" first_line "${text}")
    set(missing "${missing} '${first_line}'" PARENT_SCOPE)
    return()
  endif()
  string(REPLACE "${text}" "${replacement}" patched "${source}")
  set(source "${patched}" PARENT_SCOPE)
endfunction()


# JUCE 7.0.5's LV2 wrapper with our changes (juce-patches/LV2Client.cmake).
# Sets out_var to the source to compile: the copy, or JUCE's own source when
# a change no longer applies.
function(tarvo_patched_lv2_client folder out_var)
  tarvo_patched_copy("${TARVO_PLUGIN_CLIENT_DIR}/LV2/juce_LV2_Client.cpp" "${folder}/juce_LV2_Client.cpp"
    "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/juce-patches/LV2Client.cmake"
    "JUCE's LV2 wrapper has changed; it is compiled as it is. Check that its run() does not allocate, that hosts see restored values and switches."
    copy)
  if(NOT copy)
    set(copy "${TARVO_PLUGIN_CLIENT_DIR}/juce_audio_plugin_client_LV2.cpp")
  endif()
  set(${out_var} "${copy}" PARENT_SCOPE)
endfunction()

# JUCE 7.0.5's VST3 wrapper with our changes (juce-patches/VST3Wrapper.cmake),
# and its channel mapping header (juce-patches/VST3Common.cmake), which the
# wrapper finds first on its include path. Sets out_var to the wrapper source
# to compile.
function(tarvo_patched_vst3_client target folder out_var)
  set(header "juce_audio_processors/format_types/juce_VST3Common.h")
  tarvo_patched_copy("${TARVO_JUCE_MODULES_DIR}/${header}" "${folder}/include/${header}"
    "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/juce-patches/VST3Common.cmake"
    "JUCE's VST3 channel mapping has changed; it is compiled as it is. Check that process() does not allocate."
    copy)
  if(copy)
    target_include_directories(${target} BEFORE PRIVATE "${folder}/include")
  endif()
  tarvo_patched_copy("${TARVO_PLUGIN_CLIENT_DIR}/VST3/juce_VST3_Wrapper.cpp" "${folder}/juce_VST3_Wrapper.cpp"
    "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/juce-patches/VST3Wrapper.cmake"
    "JUCE's VST3 wrapper has changed; it is compiled as it is. Check its cost against VST 2 and that hosts see switches."
    copy)
  if(copy)
    # Its includes relative to JUCE's VST3 folder.
    target_include_directories(${target} PRIVATE "${TARVO_PLUGIN_CLIENT_DIR}/VST3")
  else()
    set(copy "${TARVO_PLUGIN_CLIENT_DIR}/juce_audio_plugin_client_VST3.cpp")
  endif()
  set(${out_var} "${copy}" PARENT_SCOPE)
endfunction()

# tarvo_add_plugin_format(<target> FORMAT LV2|VST3|Standalone
#                         PRODUCT_NAME <name> SETTINGS <interface target>
#                         LIBS <processor library>... [SOURCES <extra sources>...]
#                         [LV2_UNITS <parameter id>=<LV2 unit name>...])
# SETTINGS carries the product's JucePlugin_* definitions (everything but the
# JucePlugin_Build_* switches, which are set here per format).
#   LV2:        <build>/plugin/lv2/<name>.lv2/ with the module and the
#               manifests written by JUCE's helper from the built module.
#   VST3:       <build>/plugin/vst3/<name>.vst3/Contents/<arch>-linux/<name>.so
#   Standalone: <build>/plugin/<name>
# Each bundle sits alone in its folder, so LV2_PATH or VST3_PATH can name it.
# The target's property TARVO_BUNDLE_DIR names the LV2 or VST3 bundle.
function(tarvo_add_plugin_format target)
  cmake_parse_arguments(ARG "" "FORMAT;PRODUCT_NAME;SETTINGS" "LIBS;SOURCES;LV2_UNITS" ${ARGN})
  set(products "${PROJECT_BINARY_DIR}/plugin")

  set(wrapper "${TARVO_PLUGIN_CLIENT_DIR}/juce_audio_plugin_client_${ARG_FORMAT}.cpp")
  set(generated "${CMAKE_CURRENT_BINARY_DIR}/${target}-generated")
  if(ARG_FORMAT STREQUAL "LV2")
    tarvo_patched_lv2_client("${generated}" wrapper)
  endif()
  if(ARG_FORMAT STREQUAL "Standalone")
    add_executable(${target} ${ARG_SOURCES})
  else()
    add_library(${target} MODULE ${ARG_SOURCES})
  endif()
  if(ARG_FORMAT STREQUAL "VST3")
    tarvo_patched_vst3_client(${target} "${generated}" wrapper)
  endif()
  target_sources(${target} PRIVATE "${wrapper}" "${TARVO_PLUGIN_CLIENT_DIR}/juce_audio_plugin_client_utils.cpp")

  foreach(kind VST VST3 AU AUv3 AAX Standalone Unity LV2)
    if(kind STREQUAL ARG_FORMAT)
      target_compile_definitions(${target} PRIVATE JucePlugin_Build_${kind}=1)
    else()
      target_compile_definitions(${target} PRIVATE JucePlugin_Build_${kind}=0)
    endif()
  endforeach()
  target_link_libraries(${target} PRIVATE ${ARG_SETTINGS} ${ARG_LIBS} tarvo_juce tarvo_warnings)
  # Only the format's entry points leave the module; the static libraries'
  # symbols stay inside, so two JUCE plug-ins in one host never mix.
  target_link_options(${target} PRIVATE -Wl,--no-undefined -Wl,--exclude-libs,ALL)
  # JUCE's wrapper sources are not ours to keep warning-free.
  set_source_files_properties("${wrapper}" "${TARVO_PLUGIN_CLIENT_DIR}/juce_audio_plugin_client_utils.cpp"
    TARGET_DIRECTORY ${target} PROPERTIES COMPILE_OPTIONS "-w")

  if(ARG_FORMAT STREQUAL "LV2")
    set(bundle "${products}/lv2/${ARG_PRODUCT_NAME}.lv2")
    # The wrapper includes this header for the plug-in's URI, which the
    # settings define already.
    file(WRITE "${generated}/JuceLV2Defines.h"
      "#pragma once\n#ifndef JucePlugin_LV2URI\n#error \"JucePlugin_LV2URI is not defined\"\n#endif\n")
    target_include_directories(${target} PRIVATE "${generated}")
    set_target_properties(${target} PROPERTIES
      PREFIX "" OUTPUT_NAME "${ARG_PRODUCT_NAME}" LIBRARY_OUTPUT_DIRECTORY "${bundle}"
      TARVO_BUNDLE_DIR "${bundle}")
    # The manifests come from the plug-in itself: JUCE's helper loads the
    # module and asks it to write its .ttl files next to it. They list the
    # programs as presets, so the plug-in runs in an empty home of its own:
    # the builder's own programs must not end up in the bundle. It needs no
    # display, and must not take one that a test started: JUCE falls back to
    # :0 without DISPLAY, so DISPLAY names one that never exists.
    set(home "${CMAKE_CURRENT_BINARY_DIR}/${target}-manifest-home")
    string(REPLACE ";" "," units "${ARG_LV2_UNITS}")
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND "${CMAKE_COMMAND}" -E rm -rf "${home}"
      COMMAND "${CMAKE_COMMAND}" -E make_directory "${home}"
      COMMAND "${CMAKE_COMMAND}" -E env "DISPLAY=unix:65535" "HOME=${home}" "XDG_CONFIG_HOME=${home}/.config"
              ${TARVO_SANITIZER_ENV} "$<TARGET_FILE:juce::juce_lv2_helper>" "$<TARGET_FILE:${target}>"
      COMMAND "${CMAKE_COMMAND}" "-DDSP_TTL=${bundle}/dsp.ttl" "-DUI_TTL=${bundle}/ui.ttl" "-DUNITS=${units}"
              -P "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/TarvoLv2Manifest.cmake"
      VERBATIM)
  elseif(ARG_FORMAT STREQUAL "VST3")
    execute_process(COMMAND uname -m OUTPUT_VARIABLE machine OUTPUT_STRIP_TRAILING_WHITESPACE)
    set(bundle "${products}/vst3/${ARG_PRODUCT_NAME}.vst3")
    set_target_properties(${target} PROPERTIES
      PREFIX "" OUTPUT_NAME "${ARG_PRODUCT_NAME}" SUFFIX ".so"
      LIBRARY_OUTPUT_DIRECTORY "${bundle}/Contents/${machine}-linux"
      TARVO_BUNDLE_DIR "${bundle}")
  else()
    set_target_properties(${target} PROPERTIES
      OUTPUT_NAME "${ARG_PRODUCT_NAME}" RUNTIME_OUTPUT_DIRECTORY "${products}")
  endif()
endfunction()
