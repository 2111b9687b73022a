# The core and the run built to WebAssembly with Debian's emscripten; their tests run under node:
#   NODE_PATH=/usr/share/nodejs emcmake cmake -S . -B build-wasm -G Ninja -DTAVO_BUILD_APP=OFF \
#       -DTAVO_BUILD_BENCH=OFF -DTAVO_BUILD_CLI=OFF \
#       "-DCMAKE_CROSSCOMPILING_EMULATOR=$(command -v node);--no-experimental-fetch"
# (emcmake's own emulator passes node a flag that node 20 refuses; emcc's optimiser finds
# Debian's node modules through NODE_PATH.)

if(TAVO_BUILD_CLI)
  message(FATAL_ERROR "A WebAssembly build covers the core and the run only: configure it with "
                      "-DTAVO_BUILD_CLI=OFF (tavomove-train needs threads and CLI11)")
endif()

# The core throws standard exceptions (a network too large, a failed save), so they are on.
# 128-bit SIMD lets the compiler vectorise the baseline path's element-wise loops; relaxed SIMD
# stays off, since its fused multiply-add would round once where the learning rule rounds twice.
add_compile_options(-fexceptions -msimd128 -mno-relaxed-simd)
add_link_options(-fexceptions -sALLOW_MEMORY_GROWTH=1 -sMAXIMUM_MEMORY=4GB)

# The tests read their fixtures and write their files in the real file system through node.
set(TAVO_TEST_LINK_OPTIONS -sNODERAWFS=1)

# GoogleTest without threads, which a WebAssembly module has only with shared memory.
set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)

# The disassembler that reads WebAssembly objects, for the check of fused multiply-adds.
find_program(TAVO_OBJDUMP NAMES llvm-objdump llvm-objdump-14 REQUIRED)
