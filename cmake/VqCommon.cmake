# SPDX-License-Identifier: GPL-3.0-or-later
# Settings shared by every target of the project.
add_library(vq_common INTERFACE)
target_compile_features(vq_common INTERFACE cxx_std_20)
target_compile_options(vq_common INTERFACE -Wall -Wextra)
target_compile_definitions(vq_common INTERFACE
  QT_NO_CAST_FROM_ASCII
  QT_NO_CONTEXTLESS_CONNECT)
if(VQ_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "VQ_FUZZ needs clang (-DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang)")
  endif()
  # Every library is instrumented for the fuzzer's coverage; the fuzz targets
  # add the fuzzer's main when they link.
  target_compile_options(vq_common INTERFACE
    -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(vq_common INTERFACE -fsanitize=address,undefined)
elseif(VQ_SANITIZE)
  target_compile_options(vq_common INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer)
  target_link_options(vq_common INTERFACE -fsanitize=address,undefined)
elseif(VQ_TSAN)
  # Every library of the project is instrumented; Qt, libcurl and SQLite are
  # not, so their own synchronisation is invisible to the checker (see
  # tools/tsan.supp for what that leaves to suppress).
  target_compile_options(vq_common INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(vq_common INTERFACE -fsanitize=thread)
endif()

# Precompiled headers: the standard library and Qt headers most sources of a
# library include, parsed once per library instead of once per source. A
# library that links Qt Widgets also gets the widget headers.
option(VQ_PCH "Precompile the standard library and Qt headers of each library" ON)
set(VQ_PCH_CORE
  <algorithm> <atomic> <functional> <map> <memory> <mutex> <optional> <set> <string> <vector>
  <QByteArray> <QCoreApplication> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash> <QList>
  <QObject> <QPointer> <QRegularExpression> <QSet> <QString> <QStringList> <QVariant>)
set(VQ_PCH_WIDGETS
  <QApplication> <QComboBox> <QDialog> <QLabel> <QLineEdit> <QMenu> <QPainter> <QPushButton>
  <QTreeWidget> <QVBoxLayout> <QWidget>)

function(vq_precompile_headers target)
  if(NOT VQ_PCH)
    return()
  endif()
  get_target_property(libs ${target} LINK_LIBRARIES)
  set(headers ${VQ_PCH_CORE})
  if("Qt6::Widgets" IN_LIST libs)
    list(APPEND headers ${VQ_PCH_WIDGETS})
  endif()
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()

# vq_add_library(<name> [SOURCES files...] [LIBS targets...])
# A static library of the files given, or of every source in the calling folder.
# Forms (X.ui) become headers ui_X.h in the build folder.
function(vq_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS
      ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
      ${CMAKE_CURRENT_SOURCE_DIR}/*.ui ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  endif()
  list(FILTER ARG_SOURCES INCLUDE REGEX "\\.(cpp|h|ui|qrc)$")
  set(compiled ${ARG_SOURCES})
  list(FILTER compiled INCLUDE REGEX "\\.cpp$")
  set(forms ${ARG_SOURCES})
  list(FILTER forms INCLUDE REGEX "\\.ui$")
  if(forms)
    qt6_wrap_ui(form_headers ${forms})
    list(APPEND ARG_SOURCES ${form_headers})
  endif()
  if(compiled)
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_BINARY_DIR})
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC vq_common ${ARG_LIBS})
    # Eight sources at a time compile as one unit (a unity build), which
    # parses the headers they share once: a library's file-local helpers and
    # constants (anonymous namespace, static) therefore carry names no other
    # file of the library uses, and a file keeps `using namespace` to itself
    # only where that changes no other file's lookup.
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    list(LENGTH compiled count)
    if(count GREATER 1)
      vq_precompile_headers(${name})
    endif()
  else()
    # Nothing to compile yet: headers only.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE vq_common ${ARG_LIBS})
  endif()
endfunction()
