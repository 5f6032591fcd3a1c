# QuickJS is compiled from the sources scripts/setup fetched and checked; nothing of it is kept in
# this tree.
if(NOT NMW_QUICKJS_DIR)
    if(DEFINED ENV{NMW_DEPS_DIR})
        set(_deps "$ENV{NMW_DEPS_DIR}")
    elseif(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
        set(_deps "$ENV{XDG_CACHE_HOME}/namewright-deps")
    else()
        set(_deps "$ENV{HOME}/.cache/namewright-deps")
    endif()
    set(NMW_QUICKJS_DIR "${_deps}/quickjs_2021_03_27" CACHE PATH "QuickJS 2021-03-27 sources")
endif()
if(NOT EXISTS "${NMW_QUICKJS_DIR}/quickjs.c")
    message(FATAL_ERROR "QuickJS sources not found in ${NMW_QUICKJS_DIR}: run scripts/setup")
endif()

# Only the engine itself: the std and os modules (quickjs-libc) are never linked.
add_library(nmw_quickjs STATIC
    ${NMW_QUICKJS_DIR}/quickjs.c
    ${NMW_QUICKJS_DIR}/libregexp.c
    ${NMW_QUICKJS_DIR}/libunicode.c
    ${NMW_QUICKJS_DIR}/cutils.c)
target_include_directories(nmw_quickjs SYSTEM PUBLIC ${NMW_QUICKJS_DIR})
target_compile_definitions(nmw_quickjs PRIVATE _GNU_SOURCE CONFIG_VERSION="2021-03-27"
    $<$<NOT:$<CONFIG:Debug>>:NDEBUG>)
target_compile_options(nmw_quickjs PRIVATE -w -funsigned-char)
# The engine shifts into the sign bit and casts function pointers as C compilers have always
# allowed; UBSan reports those and would end every test that runs a script. AddressSanitizer
# still watches it, and our own code keeps both.
if(NMW_SANITIZE)
    target_compile_options(nmw_quickjs PRIVATE -fno-sanitize=undefined)
endif()
set_target_properties(nmw_quickjs PROPERTIES C_STANDARD 11 C_EXTENSIONS ON
    POSITION_INDEPENDENT_CODE ON)
target_link_libraries(nmw_quickjs PUBLIC m Threads::Threads)
