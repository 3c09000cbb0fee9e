# Installed libraries, found once for the whole tree. scripts/install-deps.sh
# installs each of them from Debian's packages.
set(Boost_NO_WARN_NEW_VERSIONS ON)
find_package(Boost 1.81 REQUIRED CONFIG COMPONENTS headers)
find_package(Threads REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(PkgConfig REQUIRED)

# Boost.Asio is header-only; this target carries the settings every user shares.
add_library(velmorine_asio INTERFACE)
target_link_libraries(velmorine_asio INTERFACE Boost::headers Threads::Threads)
target_compile_definitions(velmorine_asio INTERFACE
  BOOST_ASIO_NO_DEPRECATED BOOST_ASIO_HAS_CO_AWAIT BOOST_ASIO_DISABLE_BOOST_COROUTINE)
add_library(velmorine::asio ALIAS velmorine_asio)
