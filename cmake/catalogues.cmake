# Message catalogues: resources/lang/<code>.po compiled into <build>/Lang/<code>.mo, beside the
# program, where the language list looks for them.
find_program(MSGFMT_EXECUTABLE msgfmt REQUIRED)
file(GLOB NMW_PO_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/resources/lang/*.po)
set(NMW_MO_FILES)
foreach(po ${NMW_PO_FILES})
    get_filename_component(code ${po} NAME_WE)
    set(mo ${CMAKE_BINARY_DIR}/Lang/${code}.mo)
    add_custom_command(OUTPUT ${mo}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/Lang
        COMMAND ${MSGFMT_EXECUTABLE} --check-format -o ${mo} ${po}
        DEPENDS ${po} VERBATIM)
    list(APPEND NMW_MO_FILES ${mo})
endforeach()
add_custom_target(nmw_catalogues ALL DEPENDS ${NMW_MO_FILES})

# The method lists shipped with the program: resources/BatchMethods copied into
# <build>/BatchMethods, the program folder's "BatchMethods" folder that the open dialog starts in.
file(GLOB NMW_SHIPPED_METHOD_LISTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/resources/BatchMethods/*.nmwr)
set(NMW_SHIPPED_METHOD_LIST_COPIES)
foreach(list ${NMW_SHIPPED_METHOD_LISTS})
    get_filename_component(name ${list} NAME)
    set(copy ${CMAKE_BINARY_DIR}/BatchMethods/${name})
    add_custom_command(OUTPUT ${copy}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/BatchMethods
        COMMAND ${CMAKE_COMMAND} -E copy ${list} ${copy}
        DEPENDS ${list} VERBATIM)
    list(APPEND NMW_SHIPPED_METHOD_LIST_COPIES ${copy})
endforeach()
add_custom_target(nmw_batch_methods ALL DEPENDS ${NMW_SHIPPED_METHOD_LIST_COPIES})
