# Sanitizers and fuzzing instrumentation as a setting of each target of ours
# (not of whole directories): hm_sanitize_targets() walks every target the
# project defines, once, at the end of the top-level file.
set(HM_SANITIZE "" CACHE STRING "Sanitizers to build with: address,undefined or thread")
option(HM_FUZZ "Build the libFuzzer targets (needs clang)" OFF)

# GCC 12's instrumentation makes std::regex's own automaton code raise
# -Wmaybe-uninitialized from inside the standard library's headers: silenced
# for the targets with a source that includes <regex>, so every other target
# keeps the warning under the sanitizers, and the plain build everywhere.
function(hm_quiet_std_regex target)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(dir ${target} SOURCE_DIR)
  foreach(source IN LISTS sources)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${dir} OUTPUT_VARIABLE path)
    if(EXISTS ${path} AND NOT IS_DIRECTORY ${path})
      file(STRINGS ${path} uses REGEX "^#include <regex>")
      if(uses)
        target_compile_options(${target} PRIVATE -Wno-maybe-uninitialized)
        return()
      endif()
    endif()
  endforeach()
endfunction()

function(hm_sanitize target)
  get_target_property(type ${target} TYPE)
  if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
    return()
  endif()
  if(HM_SANITIZE)
    string(REPLACE "," ";" sanitizers "${HM_SANITIZE}")
    foreach(s IN LISTS sanitizers)
      target_compile_options(${target} PRIVATE -fsanitize=${s})
      target_link_options(${target} PRIVATE -fsanitize=${s})
    endforeach()
    target_compile_options(${target} PRIVATE -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    hm_quiet_std_regex(${target})
  endif()
  if(HM_FUZZ)
    # Coverage for the fuzzer in everything it links; its own target links libFuzzer.
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
  endif()
endfunction()

function(hm_sanitize_targets dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    hm_sanitize(${target})
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    hm_sanitize_targets(${subdir})
  endforeach()
endfunction()
