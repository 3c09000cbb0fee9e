# Run at build time: copies the drivers into DEST, the folder an executable's
# driver manager looks in first. The driver manager refuses a folder or file
# that its group or others may write, so the modes are set here whatever the
# umask of the build was. A changed driver is put in place by a rename, so an
# application still running keeps the file it loaded.
#   -DDEST=<folder> -DFILES=<file|file|...>
string(REPLACE "|" ";" files "${FILES}")
file(MAKE_DIRECTORY ${DEST})
file(CHMOD ${DEST} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
foreach(f ${files})
  get_filename_component(name ${f} NAME)
  set(out ${DEST}/${name})
  set(same FALSE)
  if(EXISTS ${out})
    file(SHA256 ${f} want)
    file(SHA256 ${out} have)
    if(want STREQUAL have)
      set(same TRUE)
    endif()
  endif()
  if(NOT same)
    file(COPY_FILE ${f} ${out}.part)
    file(CHMOD ${out}.part PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    file(RENAME ${out}.part ${out})
  endif()
  file(CHMOD ${out} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  # newer than its source, so the build does not copy it again
  file(TOUCH_NOCREATE ${out})
endforeach()
