# Debug and test builds check every operator[] of the standard containers.
add_compile_definitions($<$<CONFIG:Debug>:_GLIBCXX_ASSERTIONS>)

if(NMW_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                        -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()

# libFuzzer steers by the coverage of the code under test: every library a fuzz target links is
# instrumented, not only the target's own file (the target adds -fsanitize=fuzzer for its main).
if(NMW_FUZZ)
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()
