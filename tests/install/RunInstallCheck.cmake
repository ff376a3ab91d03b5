file(REMOVE_RECURSE ${SCRATCH})
set(prefix ${SCRATCH}/prefix)
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
  RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "install failed: ${rc}")
endif()

string(REPLACE ";" " " flags "${EXTRA_FLAGS}")
set(pcdir ${prefix}/${LIBDIR}/pkgconfig)
execute_process(
  COMMAND sh -c "PKG_CONFIG_PATH='${pcdir}' c++ -std=c++17 ${flags} '${SOURCE_DIR}/consumer.cpp' -o '${SCRATCH}/consumer_pc' $(PKG_CONFIG_PATH='${pcdir}' pkg-config --cflags --libs ofdkit) -Wl,-rpath,$(PKG_CONFIG_PATH='${pcdir}' pkg-config --variable=libdir ofdkit)"
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "pkg-config consumer did not build")
endif()
execute_process(COMMAND ${SCRATCH}/consumer_pc RESULT_VARIABLE rc OUTPUT_VARIABLE out)
if(NOT rc EQUAL 0 OR NOT out MATCHES "ofdkit [0-9]")
  message(FATAL_ERROR "pkg-config consumer failed: ${rc} ${out}")
endif()

file(MAKE_DIRECTORY ${SCRATCH}/cmake-consumer)
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR}/cmake-consumer -B ${SCRATCH}/cmake-consumer
  -DCMAKE_PREFIX_PATH=${prefix} "-DCMAKE_CXX_FLAGS=${flags}" "-DCMAKE_EXE_LINKER_FLAGS=${flags}"
  RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "find_package consumer did not configure")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${SCRATCH}/cmake-consumer RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "find_package consumer did not build")
endif()
execute_process(COMMAND ${SCRATCH}/cmake-consumer/consumer RESULT_VARIABLE rc OUTPUT_VARIABLE out)
if(NOT rc EQUAL 0 OR NOT out MATCHES "ofdkit [0-9]")
  message(FATAL_ERROR "find_package consumer failed: ${rc} ${out}")
endif()
