# Makes what the install tests look at, afresh each run:
#   -DMODE=install  cmake --install BUILD_DIR into OUT/usr
#   -DMODE=package  the Debian package of BUILD_DIR, made by CPACK, into OUT
file(REMOVE_RECURSE ${OUT})
if(MODE STREQUAL "install")
  execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${OUT}/usr
                  RESULT_VARIABLE rc)
elseif(MODE STREQUAL "package")
  execute_process(COMMAND ${CPACK} -G DEB --config ${BUILD_DIR}/CPackConfig.cmake -B ${OUT}
                  RESULT_VARIABLE rc)
else()
  message(FATAL_ERROR "MODE must be install or package")
endif()
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${MODE} failed: ${rc}")
endif()
