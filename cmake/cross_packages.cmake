# What a cross build (64-bit ARM, WebAssembly) takes from Debian in place of find_package, which
# would find the build machine's packages or none: Debian ships GoogleTest built for the build
# machine only, and the header-only CLI11, fast_float and Dragonbox outside the target's sysroot.

if(TAVO_BUILD_APP OR TAVO_BUILD_BENCH)
  message(FATAL_ERROR "A cross build covers the folders without Qt only: configure it with "
                      "-DTAVO_BUILD_APP=OFF -DTAVO_BUILD_BENCH=OFF")
endif()

# Header-only libraries include nothing but the standard library, so they serve every processor.
# They are seen through a folder that holds only them: the build machine's /usr/include on the
# path would put its C headers before the target's.
set(tavo_cross_view ${CMAKE_BINARY_DIR}/cross-include)
file(MAKE_DIRECTORY ${tavo_cross_view})
# Makes `target` see the folder `folder` of the first of the paths that holds `header` in it.
function(tavo_cross_headers target folder header)
  string(MAKE_C_IDENTIFIER "TAVO_${target}_INCLUDE" found)
  find_path(${found} ${folder}/${header} PATHS ${ARGN} NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH
            REQUIRED)
  file(CREATE_LINK ${${found}}/${folder} ${tavo_cross_view}/${folder} SYMBOLIC)
  add_library(${target} INTERFACE IMPORTED)
  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${tavo_cross_view})
endfunction()
# fast_float and Dragonbox, for the number conversions of fields/.
tavo_cross_headers(FastFloat::fast_float fast_float fast_float.h /usr/include)
file(GLOB tavo_dragonbox_folders LIST_DIRECTORIES true /usr/include/dragonbox-*)
tavo_cross_headers(dragonbox::dragonbox dragonbox dragonbox.h ${tavo_dragonbox_folders})
if(TAVO_BUILD_CLI)
  tavo_cross_headers(CLI11::CLI11 CLI CLI.hpp /usr/include)
endif()

# GoogleTest from the sources that Debian's googletest package keeps in /usr/src; they name their
# targets GTest::gtest and GTest::gtest_main as the installed package does.
if(TAVO_BUILD_TESTS)
  set(INSTALL_GTEST OFF)
  set(BUILD_GMOCK OFF)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endif()
