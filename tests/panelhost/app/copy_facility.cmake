# Makes a facility folder for a test: a copy of FROM with the file FILE put
# in place of its RELATIVE.
#   cmake -DFROM=dir -DTO=dir -DRELATIVE=config/instances.xml -DFILE=path -P copy_facility.cmake
file(REMOVE_RECURSE "${TO}")
file(COPY "${FROM}/" DESTINATION "${TO}")
configure_file("${FILE}" "${TO}/${RELATIVE}" COPYONLY)
