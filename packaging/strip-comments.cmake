# Run by cpack after the files are staged (and stripped): drops the compiler's
# .comment section from the programs, as Debian's own packaging does.
file(GLOB_RECURSE programs "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/usr/bin/*")
foreach(program IN LISTS programs)
  execute_process(COMMAND objcopy --remove-section=.comment "${program}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "objcopy ${program} failed")
  endif()
endforeach()
