# Fails when the link graph of our targets has a cycle. Configures a fresh
# tree of the sources in WORK_DIR (removed first) with --graphviz and looks
# for a cycle in the graph it writes; nothing is built.
#   cmake -DSOURCE_DIR=<sources> -DWORK_DIR=<dir> -DGENERATOR=<generator>
#         -DCXX_COMPILER=<compiler> -P checktargetgraph.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/targetgraph.cmake)

foreach(var SOURCE_DIR WORK_DIR GENERATOR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "checktargetgraph: ${var} is not set")
  endif()
endforeach()

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
file(WRITE "${WORK_DIR}/CMakeGraphVizOptions.cmake"
  "set(GRAPHVIZ_GENERATE_PER_TARGET FALSE)\nset(GRAPHVIZ_GENERATE_DEPENDERS FALSE)\n")
set(compiler)
if(CXX_COMPILER)
  set(compiler -DCMAKE_CXX_COMPILER=${CXX_COMPILER})
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR} -G ${GENERATOR} ${compiler}
          --graphviz=${WORK_DIR}/targets.dot
  RESULT_VARIABLE rc OUTPUT_VARIABLE configureOut ERROR_VARIABLE configureErr)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "configuring a fresh tree failed (${rc}):\n${configureOut}\n${configureErr}")
endif()

# A graph without the application's link to the core was not read: the
# check would pass on nothing.
mm_read_target_graph(${WORK_DIR}/targets.dot g)
set(app)
set(core)
foreach(n IN LISTS g_NODES)
  if(g_LABEL_${n} STREQUAL "mm_app")
    set(app ${n})
  elseif(g_LABEL_${n} STREQUAL "mm_core")
    set(core ${n})
  endif()
endforeach()
if(NOT app OR NOT core OR NOT core IN_LIST g_SUCC_${app})
  message(FATAL_ERROR "${WORK_DIR}/targets.dot: no link mm_app -> mm_core found; the graph was not read")
endif()

mm_find_link_cycle(${WORK_DIR}/targets.dot cycle)
if(cycle)
  message(FATAL_ERROR "link cycle among our targets: ${cycle}")
endif()
list(LENGTH g_NODES count)
message(STATUS "${count} targets, no link cycle")
