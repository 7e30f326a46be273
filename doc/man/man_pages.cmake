# The programs' manual pages, share/man/man1/<program>.1: made while installing, by
# help2man from the program's own --help (and doc/man/<program>.h2m: the sections
# the help does not hold), so a page says what the installed program says. A
# program the build left out gets no page, as it gets no place in bin/; without
# help2man (setup.sh installs it) the install goes on without pages and says so.
find_program(VELLOMAR_HELP2MAN help2man)
set(vellomar_man_names
  "vellomar=the monthly upload and download top list, a door for a multi-node BBS"
  "sampledoor=the sample door of the vellomar door framework"
  "bbsfile=the BBS's binary files as JSON and back, and a check of a node's set-up"
  "vellomar-console=sit down at a door's local screen served on a console socket"
  "vellomar-web=every node's local screen and the sysop's seat in a browser")
foreach(entry ${vellomar_man_names})
  string(FIND "${entry}" "=" at)
  string(SUBSTRING "${entry}" 0 ${at} program)
  math(EXPR at "${at} + 1")
  string(SUBSTRING "${entry}" ${at} -1 what)
  if(NOT TARGET ${program})
    continue()
  endif()
  set(page "${PROJECT_BINARY_DIR}/man/${program}.1")
  install(CODE "
if(EXISTS \"$<TARGET_FILE:${program}>\")
  if(NOT EXISTS \"${VELLOMAR_HELP2MAN}\")
    message(STATUS \"No manual page for ${program}: help2man is not installed (apt-get install help2man)\")
  else()
    file(MAKE_DIRECTORY \"${PROJECT_BINARY_DIR}/man\")
    execute_process(COMMAND \"${VELLOMAR_HELP2MAN}\" --no-info --section=1 --version-string=${PROJECT_VERSION}
                            \"--name=${what}\" \"--include=${PROJECT_SOURCE_DIR}/doc/man/${program}.h2m\"
                            \"--output=${page}\" \"$<TARGET_FILE:${program}>\"
                    RESULT_VARIABLE status ERROR_VARIABLE error)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR \"help2man could not make the manual page of ${program}: \${error}\")
    endif()
    file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_MANDIR}/man1\" TYPE FILE FILES \"${page}\")
  endif()
endif()")
endforeach()
