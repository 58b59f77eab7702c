# The program's version is project(VERSION) alone: it is written into a header for the code and
# into the Windows resource script and manifest, all in the build tree.

set(trovik_generated_dir ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_CURRENT_LIST_DIR}/trovik_version.hpp.in ${trovik_generated_dir}/trovik_version.hpp @ONLY)

# The resource script names its manifest by file name alone, so both sit in one folder.
set(trovik_windows_resources_dir ${trovik_generated_dir}/windows)
configure_file(${CMAKE_SOURCE_DIR}/assets/windows/trovik.rc.in ${trovik_windows_resources_dir}/trovik.rc @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/assets/windows/trovik.manifest.in ${trovik_windows_resources_dir}/trovik.manifest
               @ONLY)

add_library(trovik_version INTERFACE)
target_include_directories(trovik_version INTERFACE ${trovik_generated_dir})
