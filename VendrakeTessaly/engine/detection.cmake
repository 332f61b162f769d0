# The content layers of the file scan (heuristics table, static analyser, rule engine) and their
# helpers: plain C++ on QtCore. The app's library builds them, and so does the fuzz target on
# its own with another compiler, so the list and the table's build step live here once.

set(DETECTION_DIR ${CMAKE_CURRENT_LIST_DIR})
set(DETECTION_FILES
    AdvancedThreatAnalyzer.cpp AdvancedThreatAnalyzer.h
    HeuristicRuleTable.h
    Heuristicsdatabase.cpp Heuristicsdatabase.h
    LiteralSearch.cpp LiteralSearch.h
    ScannedFile.cpp ScannedFile.h
    ShannonEntropy.cpp ShannonEntropy.h
    Utf8.cpp Utf8.h
    YARAStyleRuleEngine.cpp YARAStyleRuleEngine.h
)

# Turns HeuristicRules.csv into HeuristicRuleTable.cpp and HeuristicTableLayout.h in a folder of
# the current build folder and names the .cpp in out_var. A malformed table stops the build with
# the line at fault. The two sources that read the generated header get its folder as an include
# path of their own (a source property, seen by targets of the calling CMake folder), so the
# target that lists them needs nothing more.
function(vendrake_heuristic_table out_var)
    set(generator vendrake_heuristic_table_generator)
    if(NOT TARGET ${generator})
        add_executable(${generator} ${DETECTION_DIR}/tools/HeuristicTableGenerator.cpp)
        if(COMMAND vendrake_strict)
            vendrake_strict(${generator})
        endif()
    endif()
    set(folder ${CMAKE_CURRENT_BINARY_DIR}/heuristic_table)
    set(output ${folder}/HeuristicRuleTable.cpp)
    set(layout ${folder}/HeuristicTableLayout.h)
    add_custom_command(OUTPUT ${output} ${layout}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
        COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
                $<TARGET_FILE:${generator}> ${DETECTION_DIR}/HeuristicRules.csv ${output} ${layout}
        DEPENDS ${generator} ${DETECTION_DIR}/HeuristicRules.csv
        COMMENT "Building the heuristics table from HeuristicRules.csv"
        VERBATIM)
    set_property(SOURCE ${output} ${DETECTION_DIR}/Heuristicsdatabase.cpp
                 APPEND PROPERTY INCLUDE_DIRECTORIES ${folder})
    set(${out_var} ${output} PARENT_SCOPE)
endfunction()
