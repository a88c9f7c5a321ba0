# Copies the demo's simulated cameras into the demo folder: cameras.json
# (always, it is configuration) and its pictures from the sample data of
# scikit-image (python3-skimage), which the repository does not keep.
file(COPY_FILE ${SRC}/cameras.json ${DEMO}/cameras.json ONLY_IF_DIFFERENT)
file(MAKE_DIRECTORY ${DEMO}/camsim)
foreach(picture camera.png coins.png)
  if(EXISTS ${PICTURES}/${picture})
    file(COPY_FILE ${PICTURES}/${picture} ${DEMO}/camsim/${picture} ONLY_IF_DIFFERENT)
  else()
    message(STATUS "Demo camera picture ${PICTURES}/${picture} missing: that camera shows a test pattern")
  endif()
endforeach()
