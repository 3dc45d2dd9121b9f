# Collects the sources of a library's folders. Listing by glob keeps each subsystem's
# files to themselves: adding a component never edits a shared list.
function(korvath_collect_sources out)
    set(result)
    foreach(dir IN LISTS ARGN)
        file(GLOB_RECURSE found CONFIGURE_DEPENDS
             "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp")
        list(APPEND result ${found})
    endforeach()
    list(SORT result)
    set(${out} ${result} PARENT_SCOPE)
endfunction()

# The heap of the programs. The server, its stand-ins and the benchmarks allocate many
# small values and free whole trees of them; glibc's allocator hands large freed runs
# back to the system and faults them in again on the next request. mimalloc keeps them.
# Linked as a shared library, its malloc and operator new stand in for the system's for
# the whole process, the ODBC drivers included. Sanitizer and fuzzing builds keep the
# system's: their runtimes bring their own allocator.
function(korvath_link_malloc target)
    if(KORVATH_MALLOC STREQUAL "mimalloc" AND NOT KORVATH_SANITIZE AND NOT KORVATH_FUZZ)
        # Not dropped by --as-needed: nothing names a mimalloc symbol of its own.
        target_link_libraries(${target} PRIVATE -Wl,--push-state,--no-as-needed
                                                mimalloc -Wl,--pop-state)
    endif()
endfunction()
