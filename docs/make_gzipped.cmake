# Makes OUTPUT.gz: SOURCE through scdoc into OUTPUT when SCDOC is given (the
# page dated EPOCH), else SOURCE as it is; then gzip -9n, which leaves the
# name and time out of the archive, so the bytes depend on the text alone.
#   cmake [-DSCDOC= -DEPOCH=] -DGZIP= -DSOURCE= -DOUTPUT= -P make_gzipped.cmake
if(SCDOC)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${EPOCH} ${SCDOC}
    INPUT_FILE ${SOURCE} OUTPUT_FILE ${OUTPUT}.tmp RESULT_VARIABLE status ERROR_VARIABLE error)
  if(NOT status EQUAL 0)
    file(REMOVE ${OUTPUT}.tmp)
    message(FATAL_ERROR "scdoc cannot read ${SOURCE}: ${error}")
  endif()
  file(RENAME ${OUTPUT}.tmp ${OUTPUT})
else()
  configure_file(${SOURCE} ${OUTPUT} COPYONLY)
endif()
execute_process(COMMAND ${GZIP} -9n -c ${OUTPUT} OUTPUT_FILE ${OUTPUT}.gz.tmp RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE ${OUTPUT}.gz.tmp)
  message(FATAL_ERROR "gzip -9n of ${OUTPUT} failed")
endif()
file(RENAME ${OUTPUT}.gz.tmp ${OUTPUT}.gz)
