# WebAssembly for the WebAssembly System Interface (wasm32-wasi), with clang 14 and Debian's
# wasi-libc and libc++; its programs run here under Node's built-in WASI, through
# tests/wasi-run.mjs.  WASI has no exceptions and no threads.
set(CMAKE_SYSTEM_NAME Generic)  # CMake 3.25 has no WASI of its own
set(CMAKE_SYSTEM_PROCESSOR wasm32)
set(WASI ON)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET wasm32-wasi)
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasi)
set(CMAKE_CXX_FLAGS_INIT -fno-exceptions)
set(CMAKE_EXE_LINKER_FLAGS_INIT -Wl,--strip-all)  # names are for debuggers; there are none
set(CMAKE_CROSSCOMPILING_EMULATOR node --no-warnings ${CMAKE_CURRENT_LIST_DIR}/../tests/wasi-run.mjs)
