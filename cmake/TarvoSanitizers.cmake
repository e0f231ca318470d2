# CAMBREL_SANITIZE=ON builds everything, JUCE included, with AddressSanitizer
# and UndefinedBehaviorSanitizer; scripts/test-sanitized runs the suite so.
# Undefined behaviour stops the program, so a test cannot pass over it.
if(CAMBREL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  # Code that must behave differently under the sanitizers (the realtime
  # watch counts through their allocator hooks) asks for this.
  add_compile_definitions(TARVO_SANITIZED=1)
endif()
