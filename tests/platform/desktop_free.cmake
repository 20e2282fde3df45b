# Fails when one of PROGRAMS (";"-separated paths) needs Qt's desktop libraries: the SQL Server
# stand-in's tool and the reader of Access files run where there is no display.
foreach(program IN LISTS PROGRAMS)
  execute_process(COMMAND readelf -d ${program} OUTPUT_VARIABLE dynamic RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "readelf failed on ${program}")
  endif()
  string(REGEX MATCHALL "libQt6(Gui|Widgets)[^]]*" desktop "${dynamic}")
  if(desktop)
    message(FATAL_ERROR "${program} needs ${desktop}")
  endif()
endforeach()
