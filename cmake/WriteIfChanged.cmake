# Writes a generated file only when its content changed, so that a new configure leaves its time
# alone and nothing built from it is built again. The bytes are compared by their hash: file(READ)
# drops the carriage returns.
function(varnix_write_if_changed path content)
  if(EXISTS ${path})
    file(SHA256 ${path} old)
    string(SHA256 new "${content}")
    if(old STREQUAL new)
      return()
    endif()
  endif()
  file(WRITE ${path} "${content}")
endfunction()
