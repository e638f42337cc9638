# What every target of the tree shares: the language, the options, warnings, sanitizers and
# the product's version.
set(CMAKE_CXX_STANDARD 17)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)
if(NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE Release)
endif()

option(VF_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(VF_TSAN "Build with ThreadSanitizer: the plug-ins and the tests that run them on several threads" OFF)
option(VF_TESTS "Build the tests" ON)
option(VF_BENCH "Build the benchmarks" ON)
option(VF_FUZZ "Build the libFuzzer target (clang only; tests/vst2/fuzz)" OFF)
option(VF_X11_EDITOR "Build the X11 editor (Linux)" ON)

set(VF_PLUGIN_NAME VelquardFuzz)

# The product's one version number: every binary reports it (effect/plugin_info.h), and
# the packages carry it in their names.
add_compile_definitions(
  VF_VERSION="${PROJECT_VERSION}"
  VF_VERSION_MAJOR=${PROJECT_VERSION_MAJOR}
  VF_VERSION_MINOR=${PROJECT_VERSION_MINOR}
  VF_VERSION_PATCH=${PROJECT_VERSION_PATCH})

add_compile_options(-Wall -Wextra)
if(WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 4)
  # SSE arithmetic like the 64-bit builds, and no assumption of more than the 4-byte stack
  # alignment that 32-bit Windows callers guarantee.
  add_compile_options(-msse2 -mfpmath=sse -mincoming-stack-boundary=2)
endif()
if(VF_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
if(VF_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=thread)
endif()
if(VF_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=address,undefined)
endif()

# Which formats this configuration builds: LV2 on Linux, CLAP and VST 3 on Linux and 64-bit
# Windows.
set(VF_LINUX_NATIVE OFF)
if(NOT WIN32 AND NOT CMAKE_CROSSCOMPILING)
  set(VF_LINUX_NATIVE ON)
endif()
set(VF_BUILD_LV2 OFF)
if(NOT WIN32 AND NOT VF_FUZZ)
  set(VF_BUILD_LV2 ON)
endif()
set(VF_BUILD_CLAP OFF)
set(VF_BUILD_VST3 OFF)
if(NOT VF_FUZZ AND (NOT WIN32 OR CMAKE_SIZEOF_VOID_P EQUAL 8))
  set(VF_BUILD_CLAP ON)
  set(VF_BUILD_VST3 ON)
endif()

# How a plug-in binary links. Windows: no MinGW runtime DLLs (the host's machine has none).
# Linux: the C++ runtime linked in and hidden, and only the entry points of `exports_map`
# exported, so that loading the plug-in never brings a second C++ runtime into a host built
# with another compiler. Sanitizer and fuzz builds keep the shared runtime their tools need.
function(vf_link_plugin target exports_map)
  if(WIN32)
    target_link_options(${target} PRIVATE -static -static-libgcc -static-libstdc++)
    return()
  endif()
  target_link_options(${target} PRIVATE -Wl,--no-undefined -Wl,--version-script=${exports_map})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${exports_map})
  if(NOT VF_SANITIZE AND NOT VF_TSAN AND NOT VF_FUZZ)
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc -Wl,--exclude-libs,ALL)
  endif()
endfunction()
