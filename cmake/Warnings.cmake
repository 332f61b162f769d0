# Warnings on the project's own code, for the app's build and for the fuzz target's (which builds
# the detection layers with clang, see tests/fuzz/project).
#
# -Wall -Wextra -Werror hold for a whole target, the generated Qt sources (moc, type registrations,
# compiled QML, resources) included. The stricter set holds for the target's own .cpp files only:
# generated code is not ours to fix. Our headers are checked through the .cpp files that include
# them; Qt's and other packages' come in as system headers. A test's "name.moc", included at the
# end of its .cpp, is compiled under the stricter set too.

get_filename_component(VENDRAKE_SOURCE_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)

# Left out, each for the noise it would force on sound code: -Wconversion and -Wsign-conversion
# (Qt's signed sizes against the standard library's unsigned ones and doubles made of counts),
# -Wuseless-cast (casts that spell out a D-Bus argument's type or a width that differs elsewhere),
# -Wfloat-equal (the exact comparisons are meant), -Wcast-align=strict (unaligned loads that
# x86 allows and UBSan's alignment check watches at run time), -Wswitch-enum (every enumerator of
# Qt's large enums), -Wsuggest-final-methods and -Wnoexcept (hints, not faults).
set(VENDRAKE_SOURCE_WARNINGS
    -Wshadow -Wsuggest-override -Wnon-virtual-dtor -Woverloaded-virtual -Wold-style-cast
    -Wcast-qual -Wformat=2 -Wnull-dereference -Wimplicit-fallthrough -Wextra-semi
    -Wzero-as-null-pointer-constant -Wfloat-conversion -Wundef -Wdeprecated-copy-dtor -Wpedantic
    # gcc looks for null dereferences in the optimised code, so what it finds depends on the build
    # type: at -O3 (./run's Release build) it reports pointers tested just before use, such as a
    # QPointer checked for null, that ./test's unoptimised build (-O0) never sees. It warns, never
    # stops a build.
    -Wno-error=null-dereference)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    list(APPEND VENDRAKE_SOURCE_WARNINGS
        -Wduplicated-cond -Wduplicated-branches -Wlogical-op -Wmissing-declarations)
elseif(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    # gcc's -Wshadow also covers a parameter named like a member, which clang leaves to
    # -Wshadow-all; clang's -Wmissing-declarations means something else, its -Wmissing-prototypes
    # is what gcc calls -Wmissing-declarations. gcc's other three have no clang twin.
    list(APPEND VENDRAKE_SOURCE_WARNINGS -Wshadow-all -Wmissing-prototypes)
endif()

function(vendrake_strict target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
    # At the end of the folder, so that sources added after this call are covered too. A deferred
    # call's arguments are read when it runs, hence the target's name written into the call.
    cmake_language(EVAL CODE "cmake_language(DEFER CALL _vendrake_strict_sources [[${target}]])")
endfunction()

function(_vendrake_strict_sources target)
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    foreach(source IN LISTS sources)
        if(NOT source MATCHES "\\.cpp$" OR source MATCHES "^\\$<")
            continue()
        endif()
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} NORMALIZE OUTPUT_VARIABLE file)
        # The build folder may lie inside the source tree: what is under it was generated.
        cmake_path(IS_PREFIX VENDRAKE_SOURCE_ROOT ${file} NORMALIZE in_source_tree)
        cmake_path(IS_PREFIX CMAKE_BINARY_DIR ${file} NORMALIZE in_build_tree)
        if(NOT in_source_tree OR in_build_tree)
            continue()
        endif()
        set_property(SOURCE ${file} TARGET_DIRECTORY ${target}
            APPEND PROPERTY COMPILE_OPTIONS ${VENDRAKE_SOURCE_WARNINGS})
    endforeach()
endfunction()
