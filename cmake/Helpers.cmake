# Every folder of a library contributes its sources by glob, so adding a file never needs a build-file edit.
function(vellamire_glob_sources out dir)
  file(GLOB_RECURSE found CONFIGURE_DEPENDS "${dir}/*.cpp")
  set(${out} ${found} PARENT_SCOPE)
endfunction()
