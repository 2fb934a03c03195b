# Linux on another machine, built with Debian's GNU toolchains.  LINUX_TARGET is the target's GNU
# triple: i686-linux-gnu is the host's own compiler with -m32, run directly; the others are cross
# compilers whose programs run here under qemu-user, on the target's own instructions.
set(CMAKE_SYSTEM_NAME Linux)
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES LINUX_TARGET)

# triple | CMAKE_SYSTEM_PROCESSOR | qemu-user | Debian's architecture | Fedora's
set(targets
    i686-linux-gnu i686 - i386 i686
    aarch64-linux-gnu aarch64 aarch64 arm64 aarch64
    arm-linux-gnueabihf armv7 arm armhf armv7hl
    riscv64-linux-gnu riscv64 riscv64 riscv64 riscv64
    s390x-linux-gnu s390x s390x s390x s390x)
list(FIND targets "${LINUX_TARGET}" at)
if(at LESS 0 OR NOT LINUX_TARGET)
    message(FATAL_ERROR "LINUX_TARGET '${LINUX_TARGET}' is none of i686-linux-gnu, aarch64-linux-gnu, "
                        "arm-linux-gnueabihf, riscv64-linux-gnu, s390x-linux-gnu")
endif()
math(EXPR at "${at} + 1")
list(SUBLIST targets ${at} 4 target)
list(POP_FRONT target CMAKE_SYSTEM_PROCESSOR qemu CPACK_DEBIAN_PACKAGE_ARCHITECTURE
     CPACK_RPM_PACKAGE_ARCHITECTURE)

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
