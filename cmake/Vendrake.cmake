# Shared build settings for the project's own targets.

include(${CMAKE_CURRENT_LIST_DIR}/Warnings.cmake)

# ---- layers -----------------------------------------------------------------------------------
#
# Every library is one layer, and a layer sees only its own headers and those of the layers it
# links. A header is included by its path below the source root of its tree ("platform/Console.h",
# "engine/ScanEngine.h"); the library's include folder in the build tree holds a link to each of
# its own headers under that path and nothing else, so an include of a header that belongs to a
# layer the library does not link finds no file. scripts/check-includes refuses the other ways
# in: an include that the compiler would resolve beside the including file, and one that climbs
# out of an include folder with "..".

set(VENDRAKE_INCLUDE_ROOT ${CMAKE_BINARY_DIR}/include)

# The layers in order, lowest first: a library may link only libraries of a lower rank, and
# configuration stops when one links a library of its own rank or above (vendrake_check_layers,
# called once every folder is read), or when a library of ours has no rank here. Libraries of
# one rank are side by side and never link each other.
set(VENDRAKE_LAYER_RANKS
    vendrake_platform_core 10
    vendrake_tunnel 10
    vendrake_config 11
    vendrake_platform 12
    vendrake_bluetooth 12
    vendrake_platform_system 12
    vendrake_detection 20
    vendrake_engine 21
    # the subsystems' models
    vendrake_checks 30
    vendrake_deepfake 30
    vendrake_protection 30
    vendrake_vpn 30
    vendrake_systemtools 30
    vendrake_wireless 30
    vendrake_components 40
    # the subsystems' screens
    vendrake_checks_screens 50
    vendrake_protection_screens 50
    vendrake_vpn_screens 50
    vendrake_systemtools_screens 50
    vendrake_wirelesstools_screens 50
    vendrake_screens 60
    vendrake_app 70
    # what the tests and benchmarks build on
    vendrake_test_support 80
    vendrake_server_process 80
    vendrake_networkmanager_standin 80
    vendrake_screen_harness 81
)

# vendrake_layer_headers(target ROOT dir): exposes the target's headers (its .h sources) to
# itself and its dependents by their paths below dir.
function(vendrake_layer_headers target)
    cmake_parse_arguments(L "" "ROOT" "" ${ARGN})
    set(include_dir ${VENDRAKE_INCLUDE_ROOT}/${target})
    # Links of headers that left the target must not outlive it.
    file(REMOVE_RECURSE ${include_dir})
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    foreach(source IN LISTS sources)
        if(NOT source MATCHES "\\.h$")
            continue()
        endif()
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} NORMALIZE OUTPUT_VARIABLE header)
        if(NOT header MATCHES "^${CMAKE_SOURCE_DIR}/")
            continue() # generated
        endif()
        cmake_path(RELATIVE_PATH header BASE_DIRECTORY ${L_ROOT} OUTPUT_VARIABLE relative)
        if(relative MATCHES "^\\.\\.")
            message(FATAL_ERROR "${target}: ${header} lies outside ${L_ROOT}")
        endif()
        get_filename_component(link_dir ${include_dir}/${relative} DIRECTORY)
        file(MAKE_DIRECTORY ${link_dir})
        file(CREATE_LINK ${header} ${include_dir}/${relative} SYMBOLIC)
    endforeach()
    target_include_directories(${target} PUBLIC ${include_dir})
    add_dependencies(${target} vendrake_include_check)
    vendrake_console_category(${target})
endfunction()

# ---- QML modules ------------------------------------------------------------------------------
#
# Each screens layer is a static library with a QML module of its own, named after its subsystem's
# folder ("VendrakeTessaly.components" lives in components, "VendrakeTessaly.checks" in
# checks/screens), so a file keeps the path qrc:/VendrakeTessaly/<subsystem>/<file>.qml. A program
# that shows screens imports the static plugin of every module it links: vendrake_import_qml_modules
# writes those imports.

# vendrake_qml_module(target URI uri [SOURCES ...] [QML_FILES ...] [QML_DEPENDS module targets...])
#   QML_DEPENDS: the screens layers this one's QML and C++ use (linked publicly).
function(vendrake_qml_module target)
    cmake_parse_arguments(M "" "URI" "SOURCES;QML_FILES;QML_DEPENDS" ${ARGN})
    set(imports QtQuick)
    foreach(dependency IN LISTS M_QML_DEPENDS)
        get_target_property(uri ${dependency} VENDRAKE_QML_URI)
        list(APPEND imports ${uri})
    endforeach()
    qt_add_library(${target} STATIC)
    qt_add_qml_module(${target}
        URI ${M_URI}
        VERSION 1.0
        RESOURCE_PREFIX /
        SOURCES ${M_SOURCES}
        QML_FILES ${M_QML_FILES}
        DEPENDENCIES ${imports}
        NO_PLUGIN_OPTIONAL
    )
    # The generated type registrations include each QML-visible header by its bare file name.
    target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${M_QML_DEPENDS} Qt6::Qml Qt6::Quick)
    string(REPLACE "." "_" plugin_class ${M_URI})
    set(closure ${target})
    foreach(dependency IN LISTS M_QML_DEPENDS)
        get_target_property(more ${dependency} VENDRAKE_QML_CLOSURE)
        list(APPEND closure ${more})
    endforeach()
    list(REMOVE_DUPLICATES closure)
    set_target_properties(${target} PROPERTIES
        VENDRAKE_QML_URI ${M_URI}
        VENDRAKE_QML_PLUGIN_CLASS ${plugin_class}Plugin
        VENDRAKE_QML_CLOSURE "${closure}")
    vendrake_strict(${target})
endfunction()

# vendrake_import_qml_modules(target module...): links the modules' plugins into an executable
# and imports them, with every module they depend on.
function(vendrake_import_qml_modules target)
    set(modules)
    foreach(module IN LISTS ARGN)
        get_target_property(closure ${module} VENDRAKE_QML_CLOSURE)
        list(APPEND modules ${closure})
    endforeach()
    list(REMOVE_DUPLICATES modules)
    set(text "// Generated by vendrake_import_qml_modules: the static QML plugins of ${target}.\n")
    string(APPEND text "#include <QtQml/qqmlextensionplugin.h>\n")
    foreach(module IN LISTS modules)
        get_target_property(plugin_class ${module} VENDRAKE_QML_PLUGIN_CLASS)
        string(APPEND text "Q_IMPORT_QML_PLUGIN(${plugin_class})\n")
        target_link_libraries(${target} PRIVATE ${module} ${module}plugin)
    endforeach()
    set(file ${CMAKE_CURRENT_BINARY_DIR}/${target}_qml_imports.cpp)
    file(CONFIGURE OUTPUT ${file} CONTENT "${text}")
    target_sources(${target} PRIVATE ${file})
endfunction()

# ---- console categories -----------------------------------------------------------------------
#
# The logging category of each library's console lines (platform/Console.h), so that
# QT_LOGGING_RULES can quieten a subsystem ("vendrake.scan=false"). A library not named here prints
# under "vendrake".
set(VENDRAKE_CONSOLE_CATEGORIES
    vendrake_platform_core vendrake.platform
    vendrake_config vendrake.platform
    vendrake_platform vendrake.platform
    vendrake_bluetooth vendrake.platform
    vendrake_platform_system vendrake.platform
    vendrake_detection vendrake.scan
    vendrake_engine vendrake.scan
    vendrake_checks vendrake.checks
    vendrake_deepfake vendrake.checks
    vendrake_checks_screens vendrake.checks
    vendrake_protection vendrake.protection
    vendrake_protection_screens vendrake.protection
    vendrake_vpn vendrake.vpn
    vendrake_vpn_screens vendrake.vpn
    vendrake_systemtools vendrake.systemtools
    vendrake_systemtools_screens vendrake.systemtools
    vendrake_wireless vendrake.wireless
    vendrake_wirelesstools_screens vendrake.wireless
    vendrake_components vendrake.app
    vendrake_screens vendrake.app
    vendrake_app vendrake.app
)

function(vendrake_console_category target)
    list(FIND VENDRAKE_CONSOLE_CATEGORIES ${target} index)
    if(index EQUAL -1)
        return()
    endif()
    math(EXPR index "${index} + 1")
    list(GET VENDRAKE_CONSOLE_CATEGORIES ${index} category)
    target_compile_definitions(${target} PRIVATE VENDRAKE_CONSOLE_CATEGORY="${category}")
endfunction()

# ---- layer ranks ------------------------------------------------------------------------------

function(_vendrake_rank_of library out)
    list(FIND VENDRAKE_LAYER_RANKS ${library} index)
    if(index EQUAL -1)
        set(${out} "" PARENT_SCOPE)
    else()
        math(EXPR index "${index} + 1")
        list(GET VENDRAKE_LAYER_RANKS ${index} rank)
        set(${out} ${rank} PARENT_SCOPE)
    endif()
endfunction()

function(_vendrake_targets_below directory out)
    get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
    foreach(subdirectory IN LISTS subdirectories)
        _vendrake_targets_below(${subdirectory} more)
        list(APPEND targets ${more})
    endforeach()
    set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Our libraries: vendrake_* static libraries, without the plugins and resource objects that
# qt_add_qml_module makes for a module.
function(_vendrake_is_layer target out)
    get_target_property(type ${target} TYPE)
    if(target MATCHES "^vendrake_" AND type STREQUAL "STATIC_LIBRARY" AND NOT target MATCHES "plugin$")
        set(${out} TRUE PARENT_SCOPE)
    else()
        set(${out} FALSE PARENT_SCOPE)
    endif()
endfunction()

# Stops configuration at a library of ours without a rank, and at a link from a library to one
# of its own rank or above, naming both.
function(vendrake_check_layers)
    _vendrake_targets_below(${PROJECT_SOURCE_DIR} targets)
    set(faults)
    foreach(target IN LISTS targets)
        _vendrake_is_layer(${target} layer)
        if(NOT layer)
            continue()
        endif()
        _vendrake_rank_of(${target} rank)
        if(rank STREQUAL "")
            list(APPEND faults "  ${target} has no rank in VENDRAKE_LAYER_RANKS (cmake/Vendrake.cmake)")
            continue()
        endif()
        get_target_property(direct ${target} LINK_LIBRARIES)
        get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
        foreach(linked IN LISTS direct interface)
            # $<LINK_ONLY:x> and the like: the library inside.
            string(REGEX REPLACE "^\\$<[A-Z_]+:(.*)>$" "\\1" linked "${linked}")
            if(NOT linked MATCHES "^vendrake_" OR NOT TARGET ${linked})
                continue()
            endif()
            _vendrake_is_layer(${linked} linked_layer)
            if(NOT linked_layer)
                continue()
            endif()
            _vendrake_rank_of(${linked} linked_rank)
            if(linked_rank STREQUAL "")
                continue() # said above, as a library without a rank
            endif()
            if(NOT linked_rank LESS rank)
                list(APPEND faults "  ${target} (rank ${rank}) links ${linked} (rank ${linked_rank}): a library links only libraries below it")
            endif()
        endforeach()
    endforeach()
    if(faults)
        list(REMOVE_DUPLICATES faults)
        list(JOIN faults "\n" text)
        message(FATAL_ERROR "Layers out of order:\n${text}")
    endif()
endfunction()
