# The cycle finder of the target-graph check on graphs as CMake writes them
# with --graphviz: layered ones have no cycle (a cycle among the legend's
# nodes does not count), tangled ones give a cycle that is really there.
#   cmake -DSOURCE_DIR=<sources> -P targetgraph_test.cmake
cmake_minimum_required(VERSION 3.25)
include(${SOURCE_DIR}/cmake/targetgraph.cmake)

set(graphs ${CMAKE_CURRENT_LIST_DIR}/graphs)
set(failures 0)
# Each row: graph file, expected cycle ("" none).
set(rows
  "layered.dot|"
  "twotargets.dot|mm_core -> mm_network -> mm_core"
  "threetargets.dot|mm_widgets -> mm_app -> mm_settings -> mm_widgets"
  "tangled.dot|mm_core -> mm_network -> mm_core")
foreach(row IN LISTS rows)
  string(REPLACE "|" ";" fields "${row}")
  list(GET fields 0 file)
  list(LENGTH fields n)
  set(expected "")
  if(n GREATER 1)
    list(GET fields 1 expected)
  endif()
  mm_find_link_cycle(${graphs}/${file} cycle)
  if(NOT cycle STREQUAL expected)
    message(SEND_ERROR "${file}: found \"${cycle}\", expected \"${expected}\"")
    math(EXPR failures "${failures} + 1")
  else()
    message(STATUS "${file}: \"${cycle}\"")
  endif()
endforeach()

# The graph as read: the legend's nodes left out, every node named.
mm_read_target_graph(${graphs}/layered.dot g)
set(names)
foreach(n IN LISTS g_NODES)
  list(APPEND names "${g_LABEL_${n}}")
endforeach()
set(expectedNames "mm_app;mm_cameras;mm_core;Qt6::Core;mm_widgets;mouldmonitor")
if(NOT names STREQUAL expectedNames)
  message(SEND_ERROR "layered.dot: read targets \"${names}\", expected \"${expectedNames}\"")
  math(EXPR failures "${failures} + 1")
endif()
if(NOT g_SUCC_node0 STREQUAL "node1;node4;node2")
  message(SEND_ERROR "layered.dot: mm_app links \"${g_SUCC_node0}\", expected node1;node4;node2")
  math(EXPR failures "${failures} + 1")
endif()

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} check(s) failed")
endif()
