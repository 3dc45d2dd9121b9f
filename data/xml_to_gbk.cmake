# cmake -DICONV=<iconv> -DSOURCE=<utf-8 xml> -DOUTPUT=<gbk xml> -P xml_to_gbk.cmake
# Writes the GBK form of a UTF-8 XML data file, its declaration naming the new encoding.
# A character without a GBK form fails the build instead of turning into '?'.
file(READ ${SOURCE} text)
string(REPLACE "encoding=\"UTF-8\"" "encoding=\"GBK\"" text "${text}")
get_filename_component(folder ${OUTPUT} DIRECTORY)
file(MAKE_DIRECTORY ${folder})
set(staged ${OUTPUT}.utf8)
file(WRITE ${staged} "${text}")
execute_process(COMMAND ${ICONV} -f UTF-8 -t GBK ${staged}
                OUTPUT_FILE ${OUTPUT}.part
                RESULT_VARIABLE result
                ERROR_VARIABLE error)
file(REMOVE ${staged})
if(NOT result EQUAL 0)
    file(REMOVE ${OUTPUT}.part)
    message(FATAL_ERROR "${SOURCE}: no GBK form: ${error}")
endif()
file(RENAME ${OUTPUT}.part ${OUTPUT})
