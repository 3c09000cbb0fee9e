# One component = one library target built from src/*.cpp, with its public
# headers under include/ and its GoogleTest cases under tests/.
#
#   velmorine_component(NAME json
#                       DEPS runtime            # components it uses
#                       SYSTEM_DEPS OpenSSL::SSL # installed libraries
#                       TEST_DEPS ...            # extra libraries for the tests only
#                       UNITY_ALONE src/x.cpp tests/y_test.cpp  # compiled on their own
#                       PEER_TESTS)              # tests/*_peer_test.cpp need real servers
#
# Tests: tests/*_test.cpp become one executable <name>_tests (label "unit");
# tests/*_peer_test.cpp become <name>_peer_tests (label "peer").

set(VELMORINE_WARNINGS -Wall -Wextra -Wno-missing-field-initializers)

# A component's sources are compiled a few at a time as one unit: each unit
# otherwise instantiates and optimises the same Asio, coroutine and JSON
# templates again, which was most of the build's time (an engine's eight files
# cost three times as much apart as together). Files that are heavy on their
# own are named with UNITY_ALONE and keep a unit to themselves, so that no
# compiler process grows past the memory of the heaviest single file.
option(VELMORINE_UNITY "Compile each component's sources in batches" ON)
set(VELMORINE_UNITY_BATCH 8 CACHE STRING "Source files per batch of a unity build")

# velmorine_unity(<target> [file ...]): batches for <target>, the files apart.
function(velmorine_unity target)
  if(VELMORINE_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${VELMORINE_UNITY_BATCH})
    # In a batch each source file is #included into the generated unit, so
    # GCC takes it for a header and reports every type of external linkage
    # that derives from or holds one of the file's anonymous-namespace types: a
    # test's class and its fixture, a coroutine's frame and its locals. In a
    # header included by many units that would break the one-definition rule;
    # a batched file is included by exactly one unit, so it never does. Builds
    # with VELMORINE_UNITY=OFF keep the warning.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
    endif()
    if(ARGN)
      set_source_files_properties(${ARGN} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endif()
endfunction()

function(velmorine_component)
  cmake_parse_arguments(C "" "NAME" "DEPS;SYSTEM_DEPS;TEST_DEPS;SOURCES;UNITY_ALONE" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/src/*.c)
  list(APPEND srcs ${C_SOURCES})
  set(target velmorine_${C_NAME})
  list(TRANSFORM C_UNITY_ALONE PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
  string(REPLACE "-" "_" target ${target})
  if(srcs)
    add_library(${target} STATIC ${srcs})
    set(scope PUBLIC)
  else()
    add_library(${target} INTERFACE)
    set(scope INTERFACE)
  endif()
  add_library(velmorine::${C_NAME} ALIAS ${target})
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/include)
    target_include_directories(${target} ${scope} ${CMAKE_CURRENT_SOURCE_DIR}/include)
  endif()
  if(srcs)
    target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${VELMORINE_WARNINGS}>)
    velmorine_use_pch(${target} library)
    velmorine_unity(${target} ${C_UNITY_ALONE})
  endif()
  foreach(dep ${C_DEPS})
    target_link_libraries(${target} ${scope} velmorine::${dep})
  endforeach()
  if(C_SYSTEM_DEPS)
    target_link_libraries(${target} ${scope} ${C_SYSTEM_DEPS})
  endif()

  if(VELMORINE_TESTS)
    file(GLOB unit CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_test.cpp)
    file(GLOB peer CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_peer_test.cpp)
    list(REMOVE_ITEM unit ${peer} "")
    file(GLOB support CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/support/*.cpp)
    velmorine_test_executable(${target}_tests unit "${unit}" "${support}" "${C_TEST_DEPS}" "${C_UNITY_ALONE}")
    velmorine_test_executable(${target}_peer_tests peer "${peer}" "${support}" "${C_TEST_DEPS}" "${C_UNITY_ALONE}")
  endif()
endfunction()

function(velmorine_test_executable name label sources support extra alone)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources} ${support})
  string(REGEX REPLACE "_(peer_)?tests$" "" lib ${name})
  target_link_libraries(${name} PRIVATE ${lib} velmorine::test-support ${extra} GTest::gtest GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_compile_options(${name} PRIVATE ${VELMORINE_WARNINGS})
  velmorine_use_pch(${name} test)
  velmorine_unity(${name} ${alone})
  target_compile_definitions(${name} PRIVATE VELMORINE_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                             VELMORINE_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  set_tests_properties(${name} PROPERTIES LABELS ${label} TIMEOUT 600)
endfunction()

# Executables (tools, the desktop shell, benchmarks) are declared in their own
# folders with plain add_executable + target_link_libraries.

macro(velmorine_add_components)
  foreach(root ${ARGN})
    file(GLOB_RECURSE lists CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${root}/*/CMakeLists.txt)
    list(SORT lists)
    foreach(l ${lists})
      get_filename_component(dir ${l} DIRECTORY)
      file(RELATIVE_PATH rel ${CMAKE_CURRENT_SOURCE_DIR}/${root} ${dir})
      # skip nested folders of a component (tests/, src/...) and node_modules
      if(rel MATCHES "(^|/)(src|tests|include|node_modules)(/|$)")
        continue()
      endif()
      add_subdirectory(${dir})
    endforeach()
  endforeach()
endmacro()
