# Fails when a library holds a fused multiply-add instruction, which would round once where the
# learning rule rounds twice and so change the bits from one processor to another.
#   cmake -D OBJDUMP=<objdump for the target> -P check_no_fma.cmake LIBRARY...
# x86-64: vfmadd…, vfmsub…, vfnmadd…, vfnmsub… (FMA3, FMA4, AVX-512);
# aarch64: fmadd, fmsub, fnmadd, fnmsub, and fmla, fmls on vectors;
# WebAssembly: only relaxed SIMD has them, f64x2.fma and f32x4.fms in LLVM 14 (f64x2.relaxed_madd
# later); core WebAssembly has no fused multiply-add at all.
set(fused "[\t ](v?fn?m(add|sub)[a-z0-9]*|fml[as][a-z0-9]*|f(32x4|64x2)\\.(fm[as]|relaxed_[a-z_]+))([\t ][^\n]*|\n)")

# The libraries are the arguments after the script's name.
set(libraries)
set(after_script FALSE)
set(previous "")
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE ${last})
  if(after_script)
    list(APPEND libraries ${CMAKE_ARGV${i}})
  elseif(previous STREQUAL "-P")
    set(after_script TRUE)
  endif()
  set(previous ${CMAKE_ARGV${i}})
endforeach()
if(NOT libraries)
  message(FATAL_ERROR "no library given")
endif()

foreach(library IN LISTS libraries)
  execute_process(COMMAND ${OBJDUMP} -d --no-show-raw-insn ${library}
                  OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} could not read ${library}: ${errors}")
  endif()
  string(REGEX MATCHALL "${fused}" found "${listing}")
  list(LENGTH found count)
  if(count GREATER 0)
    list(GET found 0 example)
    string(STRIP "${example}" example)
    message(FATAL_ERROR "${library}: ${count} fused multiply-adds, such as \"${example}\"; "
                        "is -ffp-contract=off set for it?")
  endif()
endforeach()
list(LENGTH libraries checked)
message(STATUS "${checked} libraries without fused multiply-adds")
