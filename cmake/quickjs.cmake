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

# The engine as fetched asks its interrupt handler only every 10,000 of its own steps, and a
# built-in call that scans, copies or matches a large value counts as one step or none; it also
# overflows the C stack on some deeply nested values (JSON.stringify). quickjs-patches/ holds our
# changes as a series of patches by topic, applied with patch -p1 in the order its series file
# lists them, each with a header (in the style of Debian's DEP-3) that says what it changes and
# why: the interrupt request any thread may make and its polls, the interruption raised once, the
# whole-heap release of an abandoned runtime, no garbage collection while a request waits, the
# bounded string, array and typed-array built-ins, the walks of objects and prototype chains, the
# proxy ownKeys check in linear time, the parser and the compiler's passes, the regular-expression
# engine, normalization, the readers of a thrown value, the bounded backtrace, the stack
# checks, the run stopped where an allocation fails (nothing collected or freed after it, an
# uncatchable "out of memory" error made with the context, so raising it allocates nothing),
# sorts, parameter checks and back-references that answer the interrupt request, and string
# comparisons that ask before they compare, in loops that ask at every element, as do the hash
# and the comparisons of a Symbol.for key. They are
# applied to a copy in the build tree, so the fetched sources stay as their checksum says, and the
# copy is made again whenever a patch, the series or the sources change (the stamp holds the
# hashes of the patches and of every copied file).
find_program(NMW_PATCH patch REQUIRED)
set(_qjs_patch_dir "${CMAKE_CURRENT_LIST_DIR}/quickjs-patches")
set(_qjs_series "${_qjs_patch_dir}/series")
file(STRINGS "${_qjs_series}" _qjs_series_lines)
set(_qjs_patches "")
foreach(_line IN LISTS _qjs_series_lines)
    string(STRIP "${_line}" _line)
    if(_line STREQUAL "" OR _line MATCHES "^#")
        continue()
    endif()
    if(NOT EXISTS "${_qjs_patch_dir}/${_line}")
        message(FATAL_ERROR "${_qjs_series} names ${_line}, which is not in ${_qjs_patch_dir}")
    endif()
    list(APPEND _qjs_patches "${_line}")
endforeach()
set(_qjs_files quickjs.c quickjs.h quickjs-atom.h quickjs-opcode.h libregexp.c libregexp.h
    libregexp-opcode.h libunicode.c libunicode.h libunicode-table.h cutils.c cutils.h list.h
    libbf.h)
set(_qjs_dir "${CMAKE_BINARY_DIR}/quickjs-patched")
set(_qjs_stamp_text "")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_qjs_series}")
foreach(_p IN LISTS _qjs_patches)
    file(SHA256 "${_qjs_patch_dir}/${_p}" _qjs_hash)
    string(APPEND _qjs_stamp_text "${_qjs_hash} ${_p}\n")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_qjs_patch_dir}/${_p}")
endforeach()
foreach(_f IN LISTS _qjs_files)
    file(SHA256 "${NMW_QUICKJS_DIR}/${_f}" _qjs_hash)
    string(APPEND _qjs_stamp_text "${_qjs_hash} ${_f}\n")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${NMW_QUICKJS_DIR}/${_f}")
endforeach()
set(_qjs_stamp "${_qjs_dir}/.patched")
set(_qjs_current "")
if(EXISTS "${_qjs_stamp}")
    file(READ "${_qjs_stamp}" _qjs_current)
endif()
if(NOT _qjs_current STREQUAL _qjs_stamp_text)
    file(REMOVE_RECURSE "${_qjs_dir}")
    file(MAKE_DIRECTORY "${_qjs_dir}")
    foreach(_f IN LISTS _qjs_files)
        file(COPY "${NMW_QUICKJS_DIR}/${_f}" DESTINATION "${_qjs_dir}")
    endforeach()
    foreach(_p IN LISTS _qjs_patches)
        execute_process(COMMAND "${NMW_PATCH}" --batch --silent -p1 -d "${_qjs_dir}"
            -i "${_qjs_patch_dir}/${_p}"
            RESULT_VARIABLE _qjs_result OUTPUT_VARIABLE _qjs_output ERROR_VARIABLE _qjs_output)
        if(NOT _qjs_result EQUAL 0)
            file(REMOVE_RECURSE "${_qjs_dir}")
            message(FATAL_ERROR "${_p} does not apply to ${NMW_QUICKJS_DIR} (changed since it was "
                "fetched?): delete that folder and run scripts/setup.\n${_qjs_output}")
        endif()
    endforeach()
    file(WRITE "${_qjs_stamp}" "${_qjs_stamp_text}")
endif()

# Only the engine itself: the std and os modules (quickjs-libc) are never linked.
add_library(nmw_quickjs STATIC
    ${_qjs_dir}/quickjs.c
    ${_qjs_dir}/libregexp.c
    ${_qjs_dir}/libunicode.c
    ${_qjs_dir}/cutils.c)
# The patches leave quickjs.h as they find it: the program includes it from the fetched sources, and the
# patched files find their own headers beside them.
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
