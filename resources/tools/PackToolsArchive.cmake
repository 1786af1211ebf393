# cmake -DITEMS=<list file> -DSTAGE=<folder> -DARCHIVE=<out.7z> -DSEVENZIP=<7zz> -P PackToolsArchive.cmake
# Stages the items afresh and packs them into a new solid, unencrypted 7z (an old archive would
# be updated in place, keeping items that are gone).
include(${ITEMS})
file(REMOVE_RECURSE ${STAGE})
file(REMOVE ${ARCHIVE})
file(MAKE_DIRECTORY ${STAGE}/download ${STAGE}/tools/QEMU)

while(ITEMS)
  list(POP_FRONT ITEMS source destination)
  set(target ${STAGE}/${destination})
  if(IS_DIRECTORY ${source})
    file(MAKE_DIRECTORY ${target})
    file(COPY ${source}/ DESTINATION ${target})
  elseif(EXISTS ${source})
    get_filename_component(folder ${target} DIRECTORY)
    file(MAKE_DIRECTORY ${folder})
    file(COPY_FILE ${source} ${target})
  else()
    message(FATAL_ERROR "Tools archive item ${source} is missing")
  endif()
endwhile()

file(GLOB top_entries RELATIVE ${STAGE} ${STAGE}/*)
execute_process(
  COMMAND ${SEVENZIP} a -t7z -ms=on -mx=7 -bd -bso0 -bsp0 -y ${ARCHIVE} -- ${top_entries}
  WORKING_DIRECTORY ${STAGE}
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE ${ARCHIVE})
  message(FATAL_ERROR "7zz could not pack the tools archive (exit code ${result})")
endif()
