# Reads the export names from the Windows definition file and writes the
# linker version script that exports exactly those (and the entry point).
function(morvelan_write_version_script def_file script_file)
    file(STRINGS "${def_file}" lines)
    set(names "DllMain;")
    foreach(line IN LISTS lines)
        if(line MATCHES "^[ \t]*([A-Za-z_][A-Za-z0-9_]*)[ \t]+@[0-9]+")
            string(APPEND names "${CMAKE_MATCH_1};")
        endif()
    endforeach()
    file(WRITE "${script_file}.tmp" "{\n  global:\n    ${names}\n  local:\n    *;\n};\n")
    configure_file("${script_file}.tmp" "${script_file}" COPYONLY)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${def_file}")
endfunction()
