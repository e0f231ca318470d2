# JUCE is compiled exactly once, into the static library tarvo_juce, which the
# plug-in, the tests, the benchmarks and the tools all link. The module targets
# are linked privately so their sources are not compiled again by consumers;
# their include paths and definitions are re-exported below.

# What the Linux and the Windows tarvo_juce have in common.
set(TARVO_JUCE_MODULES
  juce::juce_core
  juce::juce_events
  juce::juce_data_structures
  juce::juce_graphics
  juce::juce_gui_basics
  juce::juce_gui_extra
  juce::juce_audio_basics
  juce::juce_audio_formats
  juce::juce_audio_processors
  juce::juce_dsp)
set(TARVO_JUCE_DEFINITIONS
  JUCE_MODAL_LOOPS_PERMITTED=1
  JUCE_DISPLAY_SPLASH_SCREEN=0
  JUCE_REPORT_APP_USAGE=0
  JUCE_STANDALONE_APPLICATION=0)

# Consumers get JUCE's include paths (as system headers, so our warning flags
# only apply to our own code) and its definitions.
function(tarvo_juce_export_usage)
  target_compile_definitions(tarvo_juce INTERFACE $<TARGET_PROPERTY:tarvo_juce,COMPILE_DEFINITIONS>)
  target_include_directories(tarvo_juce INTERFACE $<TARGET_PROPERTY:tarvo_juce,INCLUDE_DIRECTORIES>)
  set_target_properties(tarvo_juce PROPERTIES INTERFACE_SYSTEM_INCLUDE_DIRECTORIES
    $<TARGET_PROPERTY:tarvo_juce,INCLUDE_DIRECTORIES>)
endfunction()

if(WIN32)
  include(TarvoJuceWindows)
  return()
endif()
find_package(JUCE 7.0.5 CONFIG REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

# Debian's juce_core uses the system FLAC and Vorbis but its CMake package does
# not link them.
pkg_check_modules(TARVO_CODECS REQUIRED IMPORTED_TARGET flac vorbisenc vorbisfile vorbis ogg)
pkg_check_modules(TARVO_CURL REQUIRED IMPORTED_TARGET libcurl)
# Likewise the image and font libraries that juce_graphics uses from the system.
pkg_check_modules(TARVO_GRAPHICS_LIBS REQUIRED IMPORTED_TARGET libpng libjpeg zlib freetype2 fontconfig)

add_library(tarvo_juce STATIC)
target_link_libraries(tarvo_juce
  PRIVATE
    ${TARVO_JUCE_MODULES}
    juce::juce_audio_devices
    juce::juce_audio_utils
  PUBLIC
    juce::juce_recommended_config_flags
    PkgConfig::TARVO_CODECS
    PkgConfig::TARVO_CURL
    PkgConfig::TARVO_GRAPHICS_LIBS
    Threads::Threads
    ${CMAKE_DL_LIBS})

target_compile_definitions(tarvo_juce
  PUBLIC
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=1
    JUCE_LOAD_CURL_SYMBOLS_LAZILY=0
    ${TARVO_JUCE_DEFINITIONS}
    JUCE_USE_XRANDR=1
    JUCE_USE_XINERAMA=1)

target_compile_options(tarvo_juce PRIVATE -Wno-deprecated-declarations)

tarvo_juce_export_usage()
