# The Windows half of tarvo_juce, for the MinGW-w64 cross-build
# (cmake/MinGWToolchain.cmake, scripts/build-windows). The modules and
# definitions both platforms share (cmake/TarvoJuce.cmake), compiled once; the
# system libraries JUCE uses on Linux give way to Windows' own (WinINet, GDI),
# and PNG and JPEG come static from TARVO_WINDOWS_DEPS.
if(NOT TARVO_WINDOWS_DEPS)
  message(FATAL_ERROR "TARVO_WINDOWS_DEPS must name the folder of the Windows libraries (scripts/build-windows)")
endif()

# Debian's JUCE package (with its juceaide, which runs on the build machine).
find_package(JUCE 7.0.5 CONFIG REQUIRED
  HINTS "/usr/lib/${CMAKE_HOST_SYSTEM_PROCESSOR}-linux-gnu/cmake")
find_package(Threads REQUIRED)

function(tarvo_windows_static_library name file)
  add_library(${name} STATIC IMPORTED)
  set_target_properties(${name} PROPERTIES
    IMPORTED_LOCATION "${file}"
    INTERFACE_INCLUDE_DIRECTORIES "${TARVO_WINDOWS_DEPS}/include")
endfunction()
tarvo_windows_static_library(tarvo_windows_png "${TARVO_WINDOWS_DEPS}/lib/libpng16.a")
tarvo_windows_static_library(tarvo_windows_jpeg "${TARVO_WINDOWS_DEPS}/lib/libjpeg.a")
find_library(TARVO_WINDOWS_ZLIB NAMES libz.a z REQUIRED)

add_library(tarvo_juce STATIC)
target_link_libraries(tarvo_juce
  PRIVATE
    ${TARVO_JUCE_MODULES}
  PUBLIC
    juce::juce_recommended_config_flags
    tarvo_windows_png
    tarvo_windows_jpeg
    ${TARVO_WINDOWS_ZLIB}
    Threads::Threads
    # The modules' own list (read from their headers), and GDI, which it lacks.
    uuid wsock32 wininet version ole32 ws2_32 oleaut32 imm32 comdlg32 shlwapi rpcrt4 winmm dxgi gdi32)

target_compile_definitions(tarvo_juce
  PUBLIC
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    # Debian's JUCE leaves out its bundled FLAC and Vorbis code; nothing of
    # ours reads those formats on Windows.
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    ${TARVO_JUCE_DEFINITIONS})

# COFF objects run out of sections on JUCE's large translation units.
target_compile_options(tarvo_juce PRIVATE -Wno-deprecated-declarations PUBLIC -Wa,-mbig-obj)
# Everything links the C++ runtime and winpthreads in, so Cambrel.dll and the
# programs need no DLL beyond Windows' own.
target_link_options(tarvo_juce PUBLIC -static)

# JUCE's JPEG reader puts jpeglib in a namespace of its own, where the
# library's boolean (unsigned char on Windows) must already be known.
set(TARVO_JPEG_BOOLEAN_HEADER "${CMAKE_BINARY_DIR}/tarvo_windows/JpegBoolean.h")
file(WRITE "${TARVO_JPEG_BOOLEAN_HEADER}.in"
  "#pragma once\n"
  "#include <juce_core/system/juce_TargetPlatform.h>\n"
  "namespace juce { namespace jpeglibNamespace { typedef unsigned char boolean; } }\n")
configure_file("${TARVO_JPEG_BOOLEAN_HEADER}.in" "${TARVO_JPEG_BOOLEAN_HEADER}" COPYONLY)
set_source_files_properties("${JUCE_MODULES_DIR}/juce_graphics/juce_graphics.cpp"
  TARGET_DIRECTORY tarvo_juce
  PROPERTIES COMPILE_OPTIONS "-include;${TARVO_JPEG_BOOLEAN_HEADER}")

tarvo_juce_export_usage()
