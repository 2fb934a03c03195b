# The release's Linux program, hardened as the distributions harden theirs; the compiler records
# its switches in the program, where tests/protections.sh reads them back.  Whatever this
# toolchain cannot give is said here.  Sets hardening (compile options) and hardened_link.
set(hardening -fstack-protector-strong -fstack-clash-protection -D_FORTIFY_SOURCE=2
    -frecord-gcc-switches)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|i.86)$")
    list(APPEND hardening -fcf-protection)
elseif(CMAKE_SYSTEM_PROCESSOR STREQUAL aarch64)
    list(APPEND hardening -mbranch-protection=standard)
else()
    message(STATUS "No control-flow protection for ${CMAKE_SYSTEM_PROCESSOR}")
endif()
# Under LTO the code, and the record of its switches, are made at the link.
set(hardened_link -frecord-gcc-switches -Wl,-z,relro,-z,now,-z,noexecstack)

if(NEAREST_FACTORIAL_STATIC)
    can_link(CAN_LINK_STATIC_PIE -static-pie)
    if(CAN_LINK_STATIC_PIE)
        set(pie -static-pie)
    else()
        message(STATUS "No static-pie start file for ${CMAKE_SYSTEM_PROCESSOR}: the program is "
                       "static, but not position-independent")
    endif()
else()
    set(pie -pie)
endif()
if(pie)
    list(APPEND hardening -fPIE)
    list(REMOVE_ITEM static_link -static)
    can_link(CAN_PACK_RELOCATIONS ${pie} -Wl,-z,pack-relative-relocs)
    if(CAN_PACK_RELOCATIONS)
        list(APPEND hardened_link -Wl,-z,pack-relative-relocs)
    else()
        message(STATUS "This linker cannot pack relative relocations for ${CMAKE_SYSTEM_PROCESSOR}")
    endif()
    list(APPEND hardened_link ${pie})
endif()
