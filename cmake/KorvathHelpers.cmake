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
