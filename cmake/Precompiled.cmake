# Precompiled headers (GCC only): one for the component libraries and one for
# the tests (opt-in), each compiled once in an anchor target and reused by every
# target whose flags match it. Where they do not (-fPIC, the sanitizers) GCC
# ignores the precompiled file and reads the same headers as text, so the result
# never depends on it. Clang rejects a mismatched one instead, so it and the
# fuzz build go without.
#
# The headers are named with <...> so that the generated cmake_pch.hxx holds
# no absolute path: then a clone in another folder compiles the same text,
# the compiler cache gives it the same precompiled file, and every unit that
# uses it is a cache hit there too.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT VELMORINE_FUZZ)
  set(velmorine_pch_default ON)
else()
  set(velmorine_pch_default OFF)
endif()
option(VELMORINE_PCH "Precompile Boost.Asio once for the component libraries" ${velmorine_pch_default})
# The tests' one (Boost.Asio and GoogleTest) is opt-in until every test
# executable has been built with it.
option(VELMORINE_PCH_TESTS "Precompile Boost.Asio and GoogleTest once for the tests" OFF)

# The Asio settings of velmorine::asio hold for every unit, so that each one
# agrees with the precompiled header (they mean nothing outside Asio).
add_compile_definitions(BOOST_ASIO_NO_DEPRECATED BOOST_ASIO_HAS_CO_AWAIT BOOST_ASIO_DISABLE_BOOST_COROUTINE)

set(VELMORINE_PCH_INCLUDE ${CMAKE_CURRENT_LIST_DIR}/pch)
if(VELMORINE_PCH)
  set(anchor ${CMAKE_BINARY_DIR}/pch_anchor.cpp)
  if(NOT EXISTS ${anchor})
    file(WRITE ${anchor} "// the precompiled headers' own unit\n")
  endif()
  add_library(velmorine_pch_library STATIC ${anchor})
  target_link_libraries(velmorine_pch_library PRIVATE velmorine::asio)
  target_compile_options(velmorine_pch_library PRIVATE ${VELMORINE_WARNINGS})
  target_include_directories(velmorine_pch_library PRIVATE ${CMAKE_CURRENT_LIST_DIR}/pch)
  target_precompile_headers(velmorine_pch_library PRIVATE <velmorine_pch/library.hpp>)
  if(VELMORINE_TESTS AND VELMORINE_PCH_TESTS)
    add_library(velmorine_pch_test STATIC ${anchor})
    target_link_libraries(velmorine_pch_test PRIVATE velmorine::asio GTest::gtest)
    target_compile_options(velmorine_pch_test PRIVATE ${VELMORINE_WARNINGS})
    target_include_directories(velmorine_pch_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/pch)
    target_precompile_headers(velmorine_pch_test PRIVATE <velmorine_pch/test.hpp>)
  endif()
endif()

# velmorine_use_pch(<target> library|test)
function(velmorine_use_pch target kind)
  if(VELMORINE_PCH AND (kind STREQUAL library OR VELMORINE_PCH_TESTS))
    # (the headers themselves, for where GCC does not take the precompiled file)
    target_include_directories(${target} PRIVATE ${VELMORINE_PCH_INCLUDE})
    target_precompile_headers(${target} REUSE_FROM velmorine_pch_${kind})
  endif()
endfunction()

# velmorine_without_pthread_flag(<imported target>)
# Some pkg-config files (re2's, GTK's) ask for -pthread when compiling. With
# glibc that flag only defines _REENTRANT, which nothing reads, but it keeps
# every unit that sees it (the key-value core and all it reaches, the GTK
# shell, the app) from taking the precompiled header. The flag stays where it
# matters, on the link line.
function(velmorine_without_pthread_flag target)
  get_target_property(options ${target} INTERFACE_COMPILE_OPTIONS)
  if(options)
    list(REMOVE_ITEM options -pthread)
    set_target_properties(${target} PROPERTIES INTERFACE_COMPILE_OPTIONS "${options}")
  endif()
endfunction()
