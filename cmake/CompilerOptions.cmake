# Language level, warnings and code generation, for every target of the project.

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_C_STANDARD 99)
set(CMAKE_C_EXTENSIONS OFF)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)

add_compile_options(-Wall -Wextra -Wpedantic -Wshadow)
if(TRELVIDEO_WERROR)
    add_compile_options(-Werror)
endif()

# Frame rates and rate control must round alike on every target: SSE2 doubles, never x87 or fused operations.
add_compile_options(-msse2 -mfpmath=sse -ffp-contract=off)

if(TRELVIDEO_SANITIZERS)
    add_compile_options(-fsanitize=${TRELVIDEO_SANITIZERS} -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=${TRELVIDEO_SANITIZERS})
    add_compile_definitions(_GLIBCXX_ASSERTIONS)
endif()

# Release builds for 64-bit Linux optimise across files, where the kernels' callers gain most from inlining. The 32-bit
# and Windows builds keep one file at a time, so that nothing moves MMX code past the resets of its state.
if(CMAKE_SIZEOF_VOID_P EQUAL 8 AND NOT WIN32 AND NOT TRELVIDEO_SANITIZERS)
    include(CheckIPOSupported)
    check_ipo_supported(RESULT interprocedural_optimization LANGUAGES C CXX)
    set(CMAKE_INTERPROCEDURAL_OPTIMIZATION_RELEASE ${interprocedural_optimization})
endif()

# A Windows host has none of the compiler's runtime libraries.
if(WIN32)
    add_link_options(-static)
endif()

find_package(Threads REQUIRED)
