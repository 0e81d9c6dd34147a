# How every target of ours is set up, in one place: each CMakeLists names its targets through
# these functions and never calls add_library() or add_executable() itself.
#
# veltarin_library(<name> [INTERFACE] <sources...> [PUBLIC <libs...>] [PRIVATE <libs...>])
#     A static library of our code (INTERFACE: headers only, nothing compiled). Its headers are
#     included from the tree's root ("game/battle.h"), and our warnings are on.
#
# veltarin_program(<name> <sources...> [LIBS <libs...>] [INSTALL] [LISTENS])
#     An executable of our code, with our warnings. INSTALL makes it one of the game's
#     programs: installed into VELTARIN_GAMES_DIR, with its manual page packaging/<name>.6.in;
#     LISTENS marks an installed program that serves port 1000, which the package gives the right
#     to bind it. packaging/ reads the list from the property VELTARIN_PROGRAMS (and
#     VELTARIN_LISTENING_PROGRAMS).
#
# veltarin_qt_test(<name> <sources...> LIBS <libs...>)
#     A QtTest program, run by CTest on the offscreen platform.

# Where the programs go under the prefix: Debian puts games in /usr/games.
set(VELTARIN_GAMES_DIR games CACHE STRING "Folder under the prefix that the programs go to")

function(veltarin_library name)
    cmake_parse_arguments(ARG "INTERFACE" "" "PUBLIC;PRIVATE" ${ARGN})
    if(ARG_INTERFACE)
        add_library(${name} INTERFACE)
        list(TRANSFORM ARG_UNPARSED_ARGUMENTS PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
        target_sources(${name} INTERFACE ${ARG_UNPARSED_ARGUMENTS})
        target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
        target_link_libraries(${name} INTERFACE ${ARG_PUBLIC} ${ARG_PRIVATE})
        return()
    endif()
    add_library(${name} STATIC ${ARG_UNPARSED_ARGUMENTS})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_PUBLIC} PRIVATE veltarin_warnings ${ARG_PRIVATE})
endfunction()

function(veltarin_program name)
    cmake_parse_arguments(ARG "INSTALL;LISTENS" "" "LIBS" ${ARGN})
    add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PRIVATE veltarin_warnings ${ARG_LIBS})
    # Only the shared libraries the program calls: the window for playing the computer links the
    # windows' library, with Qt Network behind it, and loads none of it.
    target_link_options(${name} PRIVATE -Wl,--as-needed)
    if(ARG_LISTENS AND NOT ARG_INSTALL)
        message(FATAL_ERROR "veltarin_program(${name}): LISTENS is for an installed program")
    endif()
    if(ARG_INSTALL)
        install(TARGETS ${name} RUNTIME DESTINATION ${VELTARIN_GAMES_DIR})
        # As Debian links what it ships: every relocation resolved at start, then read-only.
        target_link_options(${name} PRIVATE -Wl,-z,relro -Wl,-z,now)
        set_property(GLOBAL APPEND PROPERTY VELTARIN_PROGRAMS ${name})
        if(ARG_LISTENS)
            set_property(GLOBAL APPEND PROPERTY VELTARIN_LISTENING_PROGRAMS ${name})
        endif()
    endif()
endfunction()

function(veltarin_qt_test name)
    cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
    veltarin_program(${name} ${ARG_UNPARSED_ARGUMENTS} LIBS Qt6::Test ${ARG_LIBS})
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${VELTARIN_TEST_ENV}" TIMEOUT 300)
endfunction()
