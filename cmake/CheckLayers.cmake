# Fails when a file under platform/ or exports/ includes a header of a floor
# above them (database/, local/ or server/), by path from the project root
# or relative to the file. Run as: cmake -DSOURCE_DIR=<root> -P CheckLayers.cmake
set(low_floors platform exports)
set(upward_include "#[ \t]*include[ \t]*[\"<](\\.\\./)*(database|local|server)/")

set(violations "")
foreach(floor IN LISTS low_floors)
    file(GLOB_RECURSE files "${SOURCE_DIR}/${floor}/*")
    foreach(file IN LISTS files)
        file(STRINGS "${file}" lines REGEX "${upward_include}")
        foreach(line IN LISTS lines)
            file(RELATIVE_PATH shown "${SOURCE_DIR}" "${file}")
            string(APPEND violations "  ${shown}: ${line}\n")
        endforeach()
    endforeach()
endforeach()

if(violations)
    message(FATAL_ERROR "platform/ and exports/ must include nothing of database/, local/ or server/:\n${violations}")
endif()
