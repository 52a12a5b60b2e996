# Helpers shared by every folder: warnings, sanitizers, one library per folder, test registration.

set(TARVIMO_WARNINGS -Wall -Wextra)
# GCC 12 at -O3 warns that the std::string concatenations of its own headers may overlap
# (GCC bug 105651): a false alarm that would stop the optimised build of the benchmarks.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND TARVIMO_WARNINGS -Wno-restrict)
endif()
if(TARVIMO_WERROR)
  list(APPEND TARVIMO_WARNINGS -Werror)
endif()

if(TARVIMO_SANITIZE)
  # The preconditions written as REQUIRES (xbase/contract.h) are checked here too.
  add_compile_definitions(TARVIMO_CONTRATOS)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# The fuzz build: every library instrumented for libFuzzer's coverage and the sanitizers; only
# the targets in tests/fuzz/ link libFuzzer's main.
if(TARVIMO_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "TARVIMO_FUZZ needs clang (-DCMAKE_CXX_COMPILER=clang++)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Each layer's headers are reached through a view in the build tree that holds only its own
# folder, so that a target includes the headers of the layers it links and no others: a library
# gives its view to whoever links it, and a private link (the table layer's link to the engine)
# gives nothing above it. The engine shows only its public headers; its internals are
# included from the source tree by the engine itself and by the tests.
set(TARVIMO_VISTAS ${PROJECT_BINARY_DIR}/vistas)
set(TARVIMO_XBASE_PUBLICOS engine.h expression.h schema.h fault.h paths.h crc32.h)

# The contract macro (xbase/contract.h) is the one engine header every layer may include: it has a
# view of its own, given to every library and test.
set(vista_contrato ${TARVIMO_VISTAS}/contrato)
file(MAKE_DIRECTORY ${vista_contrato}/xbase)
file(CREATE_LINK ${PROJECT_SOURCE_DIR}/xbase/contract.h ${vista_contrato}/xbase/contract.h SYMBOLIC)
add_library(tarvimo_contrato INTERFACE)
target_include_directories(tarvimo_contrato INTERFACE ${vista_contrato})

# tarvimo_vista(<folder> <variable>): the include directory that shows only <folder>.
function(tarvimo_vista carpeta variable)
  set(vista ${TARVIMO_VISTAS}/${carpeta})
  if(carpeta STREQUAL "xbase")
    file(MAKE_DIRECTORY ${vista}/xbase)
    foreach(cabecera ${TARVIMO_XBASE_PUBLICOS})
      file(CREATE_LINK ${PROJECT_SOURCE_DIR}/xbase/${cabecera} ${vista}/xbase/${cabecera} SYMBOLIC)
    endforeach()
  else()
    file(MAKE_DIRECTORY ${vista})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${carpeta} ${vista}/${carpeta} SYMBOLIC)
  endif()
  set(${variable} ${vista} PARENT_SCOPE)
endfunction()

# tarvimo_library(<target> [SOURCES <files>...] [DEPS <targets>...] [PRIVATE_DEPS <targets>...])
# One library per folder, made of every .cpp beside the calling CMakeLists.txt. DEPS are layers
# its headers or callers may reach too; PRIVATE_DEPS are layers only its own sources reach.
function(tarvimo_library target)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS;SOURCES" ${ARGN})
  file(RELATIVE_PATH carpeta ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  tarvimo_vista(${carpeta} vista)
  if(ARG_SOURCES)
    set(sources ${ARG_SOURCES})
  else()
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  if(NOT sources)
    # A folder whose code is still to come: headers only.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${vista})
    target_link_libraries(${target} INTERFACE tarvimo_contrato)
    if(ARG_DEPS)
      target_link_libraries(${target} INTERFACE ${ARG_DEPS})
    endif()
    return()
  endif()
  add_library(${target} STATIC ${sources})
  if(carpeta STREQUAL "xbase")
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR} INTERFACE ${vista})
  else()
    target_include_directories(${target} PUBLIC ${vista})
  endif()
  target_compile_options(${target} PRIVATE ${TARVIMO_WARNINGS})
  target_link_libraries(${target} PUBLIC tarvimo_contrato)
  if(ARG_DEPS)
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  endif()
  if(ARG_PRIVATE_DEPS)
    target_link_libraries(${target} PRIVATE ${ARG_PRIVATE_DEPS})
  endif()
endfunction()

# tarvimo_tests(<module> DEPS <targets>... [LABELS <labels>...] [LENTOS <gtest patterns>...])
# Every *_test.cpp in tests/<module>/ goes into one GoogleTest executable, registered with ctest.
# The tests that LENTOS names (crash, fault and kill sweeps, many processes, stress) are labelled
# `lento` as well, so that `ctest -LE lento` is the quick round while one works.
function(tarvimo_tests module)
  cmake_parse_arguments(ARG "" "" "DEPS;LABELS;LENTOS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*_fixture.cpp)
  if(NOT sources)
    return()
  endif()
  set(target tests_${module})
  add_executable(${target} ${sources})
  target_compile_options(${target} PRIVATE ${TARVIMO_WARNINGS})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${target} PRIVATE
    TARVIMO_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    TARVIMO_BINARY_DIR="${PROJECT_BINARY_DIR}")
  set(labels ${module})
  if(ARG_LABELS)
    list(APPEND labels ${ARG_LABELS})
  endif()
  # Labels go on the directory: a list given in gtest_discover_tests' PROPERTIES is split on the
  # way to the generated test file and keeps only its first label, so "-L core" found nothing.
  set_property(DIRECTORY APPEND PROPERTY LABELS ${labels})
  if(ARG_LENTOS)
    list(JOIN ARG_LENTOS ":" lentos)
    gtest_discover_tests(${target} TEST_FILTER "-${lentos}" DISCOVERY_TIMEOUT 60
      PROPERTIES TIMEOUT 600)
    gtest_discover_tests(${target} TEST_FILTER "${lentos}" DISCOVERY_TIMEOUT 60
      PROPERTIES TIMEOUT 600 LABELS lento)
  else()
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)
  endif()
endfunction()

# tarvimo_qt_library(<target> [SOURCES <files>...] [DEPS <targets>...])
# A Qt library of the interface: every .cpp beside the calling CMakeLists.txt unless SOURCES says
# which, with moc run on its headers.
function(tarvimo_qt_library target)
  cmake_parse_arguments(ARG "" "" "DEPS;SOURCES" ${ARGN})
  if(ARG_SOURCES)
    set(sources ${ARG_SOURCES})
  else()
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_library(${target} STATIC ${sources} ${headers})
  set_target_properties(${target} PROPERTIES AUTOMOC ON)
  file(RELATIVE_PATH carpeta ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  tarvimo_vista(${carpeta} vista)
  target_include_directories(${target} PUBLIC ${vista})
  target_compile_options(${target} PRIVATE ${TARVIMO_WARNINGS})
  target_link_libraries(${target} PUBLIC Qt6::Widgets Qt6::PrintSupport tarvimo_contrato ${ARG_DEPS})
endfunction()

# tarvimo_qt_tests(<module> DEPS <targets>...)
# Every *_qtest.cpp in tests/<module>/ is one Qt Test executable (QTEST_MAIN), registered with
# ctest under the offscreen platform so that no display is needed. Files named *_apoyo.cpp in the
# folder are linked into each of them.
function(tarvimo_qt_tests module)
  cmake_parse_arguments(ARG "" "" "DEPS;LABELS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_qtest.cpp)
  file(GLOB apoyo CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_apoyo.cpp)
  foreach(fuente ${tests})
    get_filename_component(nombre ${fuente} NAME_WE)
    set(target tests_${module}_${nombre})
    add_executable(${target} ${fuente} ${apoyo})
    set_target_properties(${target} PROPERTIES AUTOMOC ON)
    target_compile_options(${target} PRIVATE ${TARVIMO_WARNINGS})
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${target} PRIVATE ${ARG_DEPS} Qt6::Test)
    target_compile_definitions(${target} PRIVATE
      TARVIMO_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
      TARVIMO_BINARY_DIR="${PROJECT_BINARY_DIR}")
    add_test(NAME ${module}.${nombre} COMMAND ${target})
    set(labels ${module} interfaz)
    if(ARG_LABELS)
      list(APPEND labels ${ARG_LABELS})
    endif()
    set_tests_properties(${module}.${nombre} PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
      LABELS "${labels}"
      TIMEOUT 600)
  endforeach()
endfunction()
