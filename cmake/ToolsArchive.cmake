# The tools archive (resource 145): a solid 7z made at build time with 7zz from files that other
# directories add to it. Include this file before those directories; resources/tools packs what
# was added by the time it is processed, so adding afterwards is an error.
find_program(VARNIX_7ZZ NAMES 7zz REQUIRED DOC "7-Zip for the build machine (Debian's 7zip package)")
# The library that unpacks it at run time (resource 157), cross-built by scripts/setup.
set(VARNIX_SEVENZIP_DLL ${VARNIX_DEPS_PREFIX}/bin/7z.dll)
if(NOT EXISTS ${VARNIX_SEVENZIP_DLL})
  message(FATAL_ERROR "${VARNIX_SEVENZIP_DLL} is missing: run scripts/setup")
endif()

# varnix_add_to_tools_archive(<target-or-file> <path-in-archive>): the target's built file (or the
# file, relative to the calling directory) lands at <path-in-archive>, e.g. "tools/QEMU/QEMU.exe".
# A folder lands with its content under <path-in-archive>.
function(varnix_add_to_tools_archive source destination)
  get_property(packed GLOBAL PROPERTY VARNIX_TOOLS_ARCHIVE_PACKED)
  if(packed)
    message(FATAL_ERROR "varnix_add_to_tools_archive(${source} ${destination}) comes after the tools archive was "
                        "defined: add the directory before resources/tools in the top-level CMakeLists.txt")
  endif()
  string(REPLACE "\\" "/" destination "${destination}")
  if(destination MATCHES "(^|/)\\.\\.(/|$)" OR destination MATCHES "^/" OR destination MATCHES ":")
    message(FATAL_ERROR "varnix_add_to_tools_archive: ${destination} is no path inside the archive")
  endif()
  if(NOT TARGET ${source})
    get_filename_component(source "${source}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  endif()
  set_property(GLOBAL APPEND PROPERTY VARNIX_TOOLS_ARCHIVE_ITEMS "${source}" "${destination}")
endfunction()

# varnix_add_binary_resources(<target>): links the 7-Zip library and the tools archive into a
# program as its resources 157 and 145 (resources/tools makes the .rc and the archive).
function(varnix_add_binary_resources target)
  get_property(rc GLOBAL PROPERTY VARNIX_BINARY_RESOURCE_FILE)
  get_property(inputs GLOBAL PROPERTY VARNIX_BINARY_RESOURCE_INPUTS)
  target_sources(${target} PRIVATE ${rc})
  # windres reports no dependencies: the .rc must be recompiled when the files it embeds change.
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS "${inputs}")
  add_dependencies(${target} varnix_tools_archive)
endfunction()
