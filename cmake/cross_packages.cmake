# What a cross build takes from Debian in place of find_package, which would find the build
# machine's packages or none: Debian ships GoogleTest built for the build machine only, and the
# header-only CLI11 outside the ARM sysroot.

if(TAVO_BUILD_APP OR TAVO_BUILD_BENCH)
  message(FATAL_ERROR "A cross build covers the folders without Qt only: configure it with "
                      "-DTAVO_BUILD_APP=OFF -DTAVO_BUILD_BENCH=OFF")
endif()

# CLI11's headers include nothing but the standard library, so they serve every processor. They
# are seen through a folder that holds only them: the build machine's /usr/include on the path
# would put its C headers before the ARM ones.
find_path(TAVO_CLI11_INCLUDE CLI/CLI.hpp PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH
          REQUIRED)
set(tavo_cli11_view ${CMAKE_BINARY_DIR}/cross-include)
file(MAKE_DIRECTORY ${tavo_cli11_view})
file(CREATE_LINK ${TAVO_CLI11_INCLUDE}/CLI ${tavo_cli11_view}/CLI SYMBOLIC)
add_library(CLI11::CLI11 INTERFACE IMPORTED)
set_target_properties(CLI11::CLI11 PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${tavo_cli11_view})

# GoogleTest from the sources that Debian's googletest package keeps in /usr/src; they name their
# targets GTest::gtest and GTest::gtest_main as the installed package does.
if(TAVO_BUILD_TESTS)
  set(INSTALL_GTEST OFF)
  set(BUILD_GMOCK OFF)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endif()
