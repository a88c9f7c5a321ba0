# Copies every factory file that the demo folder lacks.
file(GLOB_RECURSE files RELATIVE ${FACTORY} ${FACTORY}/*)
foreach(f ${files})
  if(NOT EXISTS ${DEMO}/${f})
    get_filename_component(d ${DEMO}/${f} DIRECTORY)
    file(MAKE_DIRECTORY ${d})
    file(COPY_FILE ${FACTORY}/${f} ${DEMO}/${f})
  endif()
endforeach()
