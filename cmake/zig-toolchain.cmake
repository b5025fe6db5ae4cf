# Builds with zig's clang against an old glibc, for wheels that load on older Linux systems:
# zig ships the headers and symbol versions of each glibc release and links its own libc++
# statically, so the modules need neither this machine's glibc 2.36 nor its libstdc++.
#
#   cmake -S . -B build/zig -DCMAKE_TOOLCHAIN_FILE=cmake/zig-toolchain.cmake
#   pip wheel --no-build-isolation --no-deps . -C cmake.define.CMAKE_TOOLCHAIN_FILE=...
#
# The zig executable is ORVEX_ZIG (a cache entry or environment variable), else the one of the
# ziglang package beside Python_EXECUTABLE (scikit-build-core passes that), else zig on the PATH.
# ORVEX_ZIG_TARGET picks the glibc release, 2.28 by default (manylinux_2_28).

set(ORVEX_ZIG_TARGET "x86_64-linux-gnu.2.28" CACHE STRING "zig target triple, glibc release last")

if(NOT ORVEX_ZIG AND DEFINED ENV{ORVEX_ZIG})
  set(ORVEX_ZIG "$ENV{ORVEX_ZIG}")
endif()
if(NOT ORVEX_ZIG AND Python_EXECUTABLE)
  execute_process(
    COMMAND "${Python_EXECUTABLE}" -c
            "import pathlib, ziglang; print(pathlib.Path(ziglang.__file__).with_name('zig'))"
    OUTPUT_VARIABLE ORVEX_ZIG OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
if(NOT ORVEX_ZIG)
  find_program(ORVEX_ZIG zig)
endif()
if(NOT ORVEX_ZIG OR NOT EXISTS "${ORVEX_ZIG}")
  message(FATAL_ERROR "zig not found: install the ziglang package or set ORVEX_ZIG")
endif()
set(ORVEX_ZIG "${ORVEX_ZIG}" CACHE FILEPATH "zig executable" FORCE)
# try_compile projects read this file again, without the cache of the build.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ORVEX_ZIG ORVEX_ZIG_TARGET)

# The compiler with its mandatory arguments, as CMake allows since 3.19.
set(CMAKE_C_COMPILER "${ORVEX_ZIG}" cc -target ${ORVEX_ZIG_TARGET})
set(CMAKE_CXX_COMPILER "${ORVEX_ZIG}" c++ -target ${ORVEX_ZIG_TARGET})
# zig's own archiver: its objects may be LLVM bitcode, which the system's ar cannot index.
set(CMAKE_CXX_ARCHIVE_CREATE "\"${ORVEX_ZIG}\" ar qc <TARGET> <LINK_FLAGS> <OBJECTS>")
set(CMAKE_CXX_ARCHIVE_APPEND "\"${ORVEX_ZIG}\" ar q <TARGET> <LINK_FLAGS> <OBJECTS>")
set(CMAKE_CXX_ARCHIVE_FINISH "\"${ORVEX_ZIG}\" ranlib <TARGET>")

# zig emits debug information unless told otherwise; a wheel does not carry it. clang contracts
# a*b+c into one rounding by default, which changes results: -ffp-contract=off on every compile
# and link, the try_compile checks included (CMakeLists.txt repeats it for the project's targets).
set(CMAKE_CXX_FLAGS_INIT "-ffp-contract=off -fno-fast-math -g0")
set(CMAKE_C_FLAGS_INIT "-ffp-contract=off -fno-fast-math -g0")
foreach(kind SHARED MODULE EXE)
  set(CMAKE_${kind}_LINKER_FLAGS_INIT "-ffp-contract=off -fno-fast-math -s")
endforeach()

# Only zig's headers and libraries: this machine's /usr/include holds a newer glibc's headers,
# which must not mix with the ones zig targets. Armadillo is header-only here, so the build gets
# a directory of its headers alone, linked from where the system installed them.
get_property(orvex_in_try_compile GLOBAL PROPERTY IN_TRY_COMPILE)
if(NOT orvex_in_try_compile AND NOT DEFINED ARMADILLO_INCLUDE_DIR)
  set(orvex_armadillo_source "")
  foreach(prefix /usr/include /usr/local/include)
    if(NOT orvex_armadillo_source AND EXISTS "${prefix}/armadillo"
       AND IS_DIRECTORY "${prefix}/armadillo_bits")
      set(orvex_armadillo_source "${prefix}")
    endif()
  endforeach()
  if(NOT orvex_armadillo_source)
    message(FATAL_ERROR "Armadillo's headers not found (Debian: libarmadillo-dev)")
  endif()
  set(orvex_armadillo_dir "${CMAKE_BINARY_DIR}/armadillo-include")
  file(MAKE_DIRECTORY "${orvex_armadillo_dir}")
  foreach(entry armadillo armadillo_bits)
    if(NOT EXISTS "${orvex_armadillo_dir}/${entry}")
      file(CREATE_LINK "${orvex_armadillo_source}/${entry}" "${orvex_armadillo_dir}/${entry}"
           SYMBOLIC)
    endif()
  endforeach()
  set(ARMADILLO_INCLUDE_DIR "${orvex_armadillo_dir}" CACHE PATH "Armadillo's headers alone")
endif()
