# Compiles tests/drive/sealed/PortBypassProbe.cpp with one probe chosen (PROBE, empty for
# none) and checks the outcome: without a probe the file compiles; with one it fails, on a
# line of the probe file itself.
# Run as: cmake -DCOMPILER=... -DSOURCE_DIR=... -DPROBE=... -P CheckPortBypass.cmake
set(probe_file ${SOURCE_DIR}/tests/drive/sealed/PortBypassProbe.cpp)
set(arguments -std=c++20 -fsyntax-only -I${SOURCE_DIR} ${probe_file})
if(PROBE)
  list(PREPEND arguments -DPROBE_${PROBE})
endif()
execute_process(COMMAND ${COMPILER} ${arguments} RESULT_VARIABLE result OUTPUT_VARIABLE output
                ERROR_VARIABLE output)
if(NOT PROBE)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "the probe file without a probe does not compile:\n${output}")
  endif()
  message(STATUS "the port's ordinary use compiles")
  return()
endif()
if(result EQUAL 0)
  message(FATAL_ERROR "${PROBE} compiles: the port lets a caller past the drive-access lock")
endif()
if(NOT output MATCHES "PortBypassProbe\\.cpp:[0-9]+:[0-9]+: error")
  message(FATAL_ERROR "${PROBE} fails, but not on a line of the probe:\n${output}")
endif()
string(REGEX MATCH "PortBypassProbe\\.cpp:[0-9]+:[0-9]+: error[^\n]*" first "${output}")
message(STATUS "${PROBE} refused: ${first}")
