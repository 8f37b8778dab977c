# Runs openmpt123 on each song: it must load it and report a duration.
# openmpt123 exits 0 even when a file fails to load, so read what it says.
foreach(song 1 2 3)
  set(file ${MUSIC_DIR}/${song}.xm)
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "${file} is missing")
  endif()
  execute_process(COMMAND ${PLAYER} --info ${file}
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR "${out}${err}" MATCHES "error" OR NOT "${out}" MATCHES "Duration\\.*: ([0-9:.]+)")
    message(FATAL_ERROR "openmpt123 cannot play ${file}:\n${out}${err}")
  endif()
  message(STATUS "${song}.xm plays, duration ${CMAKE_MATCH_1}")
endforeach()
