# SPDX-License-Identifier: GPL-3.0-or-later
# The thread tree (VQ_TSAN) checks the main window's workers through the
# shell's tests, which link every library. The libraries between the
# databases and the shell - the tree and edit controls, the skins, the
# compose pages and the record windows - start none of the main window's
# threads, and building them once more with the checker would cost the
# thread stage more than the rest of it. With VQ_TSAN_PLAIN_TREE naming a
# plain tree of the same sources (the test command's build-tests/), those
# libraries are that tree's archives, linked uninstrumented as Qt is: their
# own reads and writes are not checked, what the instrumented libraries do on
# any thread is. vq_plain_libraries brings them up to date in that tree first.
set(VQ_PLAIN_LIBRARIES vq_treectl vq_ecctl vq_skin vq_skin_ui vq_compose vq_records)

add_custom_target(vq_plain_libraries
  COMMAND ${CMAKE_COMMAND} --build ${VQ_TSAN_PLAIN_TREE} --target ${VQ_PLAIN_LIBRARIES}
  COMMENT "Bringing the uninstrumented libraries of ${VQ_TSAN_PLAIN_TREE} up to date"
  VERBATIM)

# vq_import_plain_library(<name> <folder under src> LIBS targets...)
function(vq_import_plain_library name folder)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  add_library(${name} STATIC IMPORTED GLOBAL)
  set_target_properties(${name} PROPERTIES
    IMPORTED_LOCATION ${VQ_TSAN_PLAIN_TREE}/src/${folder}/lib${name}.a
    # the folder's headers, and the form headers uic made in the plain tree
    INTERFACE_INCLUDE_DIRECTORIES "${PROJECT_SOURCE_DIR}/src/${folder};${VQ_TSAN_PLAIN_TREE}/src/${folder}"
    INTERFACE_LINK_LIBRARIES "vq_common;${ARG_LIBS}")
endfunction()

# What each links, as its folder's CMakeLists.txt says.
function(vq_import_plain_libraries folder)
  if(folder STREQUAL "treectl")
    vq_import_plain_library(vq_treectl treectl LIBS Qt6::Core Qt6::Gui Qt6::Widgets)
  elseif(folder STREQUAL "ecctl")
    vq_import_plain_library(vq_ecctl ecctl LIBS Qt6::Core Qt6::Gui Qt6::Widgets)
  elseif(folder STREQUAL "skin")
    vq_import_plain_library(vq_skin skin LIBS Qt6::Core Qt6::Gui)
    vq_import_plain_library(vq_skin_ui skin LIBS vq_skin Qt6::Widgets)
  elseif(folder STREQUAL "compose")
    vq_import_plain_library(vq_compose compose LIBS vq_db vq_foundation_ui vq_treectl Qt6::Widgets JPEG::JPEG)
  elseif(folder STREQUAL "records")
    vq_import_plain_library(vq_records records LIBS vq_compose vq_db vq_foundation_ui Qt6::Widgets)
  endif()
endfunction()
