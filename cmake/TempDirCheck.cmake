# The check that no test leaves anything in the temporary directory. Every
# test runs with TMPDIR naming DIR; STEP=setup makes DIR a new empty
# directory before the tests, STEP=check after them fails, naming each
# entry, when anything is left in it. DIR is removed either way.
if(STEP STREQUAL "setup")
  file(REMOVE_RECURSE "${DIR}")
  file(MAKE_DIRECTORY "${DIR}")
elseif(STEP STREQUAL "check")
  file(GLOB left LIST_DIRECTORIES true "${DIR}/*" "${DIR}/.*")
  file(REMOVE_RECURSE "${DIR}")
  if(left)
    list(JOIN left "\n  " names)
    message(FATAL_ERROR "tests left these in the temporary directory:\n  ${names}")
  endif()
else()
  message(FATAL_ERROR "STEP must be setup or check")
endif()
