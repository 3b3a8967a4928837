# Redraws the mascot and compares the result with the committed mascot.xpm.
execute_process(COMMAND ${DRAW} ${SCRATCH} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "mascot_draw failed (${status})")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${SCRATCH} ${COMMITTED} RESULT_VARIABLE differs)
if(differs)
  message(FATAL_ERROR "assets/pictures/mascot.xpm is not what mascot_draw draws; "
                      "rebuild the target mascot_xpm and commit the result")
endif()
