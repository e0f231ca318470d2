# Warnings for the project's own code (JUCE itself is compiled without them).
add_library(tarvo_warnings INTERFACE)
target_compile_options(tarvo_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual
  -Wcast-align -Wunused -Wdouble-promotion -Wformat=2
  -Wno-missing-field-initializers)
