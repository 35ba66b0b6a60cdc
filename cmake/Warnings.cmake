# One warning set for every target of the project.
add_library(korrin_warnings INTERFACE)
target_compile_options(korrin_warnings INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align -Woverloaded-virtual
    -Wno-missing-field-initializers
    $<$<BOOL:${KORRIN_WARNINGS_AS_ERRORS}>:-Werror>)
