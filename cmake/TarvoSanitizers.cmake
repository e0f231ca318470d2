# CAMBREL_SANITIZE=ON builds everything, JUCE included, with AddressSanitizer
# and UndefinedBehaviorSanitizer; scripts/test-sanitized runs the suite so.
# Undefined behaviour stops the program, so a test cannot pass over it.
if(CAMBREL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  # Code that must behave differently under the sanitizers (the realtime
  # watch counts through their allocator hooks) asks for this.
  add_compile_definitions(TARVO_SANITIZED=1)
  # Programs built without the sanitizers that load our sanitized modules
  # (JUCE's LV2 manifest helper) need the runtime loaded first.
  execute_process(COMMAND "${CMAKE_CXX_COMPILER}" -print-file-name=libasan.so
                  OUTPUT_VARIABLE TARVO_SANITIZER_PRELOAD OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(TARVO_SANITIZER_ENV "LD_PRELOAD=${TARVO_SANITIZER_PRELOAD}" "ASAN_OPTIONS=detect_leaks=0")
endif()

# Libraries we build from source copy and compare empty buffers through a null
# pointer with a length of zero (JUCE's MemoryBlock, msgpack-c's comparison of
# objects), which the null-argument check reports. In the given targets that
# check reports and goes on instead of stopping the program, so that
# scripts/sanitizer-suppressions/undefined.txt can excuse exactly those places;
# the script halts on every report it does not excuse.
function(tarvo_sanitizer_excusable_null_arguments)
  if(CAMBREL_SANITIZE)
    foreach(target ${ARGN})
      if(TARGET ${target})
        target_compile_options(${target} PRIVATE -fsanitize-recover=nonnull-attribute)
      endif()
    endforeach()
  endif()
endfunction()
