# Builds the probe project (probe/) once per way a library of logic may reach Qt Widgets and
# checks that each stops with the layers' reason, and that a sound library of logic builds.
# Run by CTest with PORTIVA_CMAKE_DIR, PROBE_SOURCE, PROBE_BINARY, QT6_DIR, GENERATOR and
# COMPILER set.

function(probe name expect_configure expect_build reason)
  set(bin ${PROBE_BINARY}/${name})
  file(REMOVE_RECURSE ${bin})
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${PROBE_SOURCE} -B ${bin} -G ${GENERATOR}
            -DCMAKE_CXX_COMPILER=${COMPILER} -DQt6_DIR=${QT6_DIR} -DPROBE=${name}
            -DPORTIVA_CMAKE_DIR=${PORTIVA_CMAKE_DIR}
    RESULT_VARIABLE configured OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(said "${out}${err}")
  if(configured EQUAL 0 AND expect_build)
    execute_process(COMMAND ${CMAKE_COMMAND} --build ${bin} RESULT_VARIABLE built
                    OUTPUT_VARIABLE out ERROR_VARIABLE err)
    string(APPEND said "${out}${err}")
  else()
    set(built 1)
  endif()
  if(expect_configure AND NOT configured EQUAL 0)
    message(FATAL_ERROR "probe ${name}: the configure failed:\n${said}")
  endif()
  if(NOT expect_configure AND configured EQUAL 0)
    message(FATAL_ERROR "probe ${name}: the configure let it through")
  endif()
  if(expect_build STREQUAL "fails" AND built EQUAL 0)
    message(FATAL_ERROR "probe ${name}: the build let it through")
  endif()
  if(expect_build STREQUAL "builds" AND NOT built EQUAL 0)
    message(FATAL_ERROR "probe ${name}: a sound library of logic did not build:\n${said}")
  endif()
  if(reason AND NOT said MATCHES "${reason}")
    message(FATAL_ERROR "probe ${name}: stopped without the reason \"${reason}\":\n${said}")
  endif()
  message(STATUS "probe ${name}: as expected")
endfunction()

probe(none TRUE builds "")
probe(link FALSE "" "logic -> window -> Qt6::Widgets")
probe(include TRUE fails "Qt Widgets belong to the window layer")
probe(gui TRUE fails "Qt Gui belongs to the window layer")
