# Writes OUTPUT, a header naming this build: the source's commit as "git describe" gives it
# ("-dirty" with changes not committed), "unknown" outside a clone. The file is rewritten only
# when the name changes, so that an unchanged build compiles nothing again.
execute_process(COMMAND git -C "${SOURCE_DIR}" describe --always --dirty
                OUTPUT_VARIABLE id OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
if(failed OR id STREQUAL "")
  set(id "unknown")
endif()
set(text "#pragma once\ninline constexpr const char* kMorvexBuildId = \"${id}\";\n")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUTPUT}" "${text}")
endif()
