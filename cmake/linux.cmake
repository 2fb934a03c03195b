# Linux on another machine, built with Debian's GNU toolchains.  LINUX_TARGET is the target's GNU
# triple: i686-linux-gnu is the host's own compiler with -m32, run directly; the others are cross
# compilers whose programs run here under qemu-user, on the target's own instructions.
set(CMAKE_SYSTEM_NAME Linux)
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES LINUX_TARGET)

# triple | CMAKE_SYSTEM_PROCESSOR | the qemu-user that runs it | Fedora's name for it
set(targets
    "i686-linux-gnu i686 - i686"
    "aarch64-linux-gnu aarch64 aarch64 aarch64"
    "arm-linux-gnueabihf armv7 arm armv7hl"
    "riscv64-linux-gnu riscv64 riscv64 riscv64"
    "s390x-linux-gnu s390x s390x s390x")
set(triples "")
foreach(row IN LISTS targets)
    string(REPLACE " " ";" row "${row}")
    list(POP_FRONT row triple)
    list(APPEND triples ${triple})
    if(triple STREQUAL LINUX_TARGET)
        list(POP_FRONT row CMAKE_SYSTEM_PROCESSOR qemu CPACK_RPM_PACKAGE_ARCHITECTURE)
    endif()
endforeach()
if(NOT LINUX_TARGET IN_LIST triples)
    list(JOIN triples ", " triples)
    message(FATAL_ERROR "LINUX_TARGET '${LINUX_TARGET}' is none of ${triples}")
endif()

if(LINUX_TARGET STREQUAL i686-linux-gnu)
    # In the compiler's name rather than in CMAKE_<LANG>_FLAGS, so flags a user sets keep it.
    set(CMAKE_C_COMPILER gcc -m32)
    set(CMAKE_CXX_COMPILER g++ -m32)
else()
    set(CMAKE_C_COMPILER ${LINUX_TARGET}-gcc)
    set(CMAKE_CXX_COMPILER ${LINUX_TARGET}-g++)
    set(CMAKE_FIND_ROOT_PATH /usr/${LINUX_TARGET})
    set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
    set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
    set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
    set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
    # -L finds the target's C library for any test program that is not static.
    set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${qemu} -L /usr/${LINUX_TARGET})
endif()
