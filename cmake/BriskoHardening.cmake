# The hardening a distribution gives its packages, for a build that is given no flags of its own:
# the stack protector, the checked variants of the C library's string and memory functions
# (_FORTIFY_SOURCE, which works only in optimised code), a read-only relocation table bound at
# start (RELRO, BIND_NOW) and a position-independent program.
#
# A packager's flags (CFLAGS, CXXFLAGS and LDFLAGS from the environment, or CMAKE_<LANG>_FLAGS,
# CMAKE_<LANG>_FLAGS_<CONFIG> and CMAKE_EXE_LINKER_FLAGS given to cmake) win: a setting they
# name is left to them, and the defaults go in front of theirs, so that their flags come later
# on the command line, where the compiler takes the last word.
string(TOUPPER "${CMAKE_BUILD_TYPE}" brisko_config)
set(brisko_given_compile "")
foreach(lang C CXX)
  string(APPEND brisko_given_compile " ${CMAKE_${lang}_FLAGS} ${CMAKE_${lang}_FLAGS_${brisko_config}}")
endforeach()
set(brisko_given_link "${CMAKE_EXE_LINKER_FLAGS} ${CMAKE_EXE_LINKER_FLAGS_${brisko_config}}")
set(brisko_given "${brisko_given_compile} ${brisko_given_link}")

set(brisko_hardening_compile "")
set(brisko_hardening_link "")
if(NOT brisko_given MATCHES "-f(no-)?stack-protector")
  list(APPEND brisko_hardening_compile -fstack-protector-strong)
endif()
# The C library warns about _FORTIFY_SOURCE in unoptimised code and checks nothing there. The
# optimisation is the last -O of the flags this build type compiles with (none: -O0).
set(brisko_optimisation "0")
foreach(lang C CXX)
  string(REGEX MATCHALL "(^| )-O[^ ]*" levels " ${CMAKE_${lang}_FLAGS} ${CMAKE_${lang}_FLAGS_${brisko_config}}")
  foreach(level IN LISTS levels)
    string(REGEX REPLACE "^ *-O" "" brisko_optimisation "${level}")
  endforeach()
endforeach()
# Nor do the sanitizers support it (their checks miss what passes through the fortified calls),
# so an optimised sanitizer build is left unfortified, as an unoptimised one is.
if(NOT brisko_given MATCHES "_FORTIFY_SOURCE" AND NOT brisko_optimisation STREQUAL "0"
   AND BRISKO_SANITIZE STREQUAL "" AND NOT BRISKO_FUZZ)
  # Some distributions' compilers set it themselves, to a level of their own: it stays theirs.
  include(CheckCXXSourceCompiles)
  set(CMAKE_REQUIRED_FLAGS -O2)
  set(CMAKE_REQUIRED_QUIET ON)
  check_cxx_source_compiles("#ifdef _FORTIFY_SOURCE\n#error set by the compiler\n#endif\nint main() {}"
                            BRISKO_COMPILER_LEAVES_FORTIFY)
  unset(CMAKE_REQUIRED_FLAGS)
  unset(CMAKE_REQUIRED_QUIET)
  if(BRISKO_COMPILER_LEAVES_FORTIFY)
    list(APPEND brisko_hardening_compile -D_FORTIFY_SOURCE=2)
  endif()
endif()
if(NOT brisko_given MATCHES "-f(no-)?(pie|PIE|pic|PIC)( |$)|-(no-)?pie( |$)")
  list(APPEND brisko_hardening_compile -fPIE)
  list(APPEND brisko_hardening_link -pie)
endif()
if(NOT brisko_given_link MATCHES "relro")
  list(APPEND brisko_hardening_link -Wl,-z,relro)
endif()
if(NOT brisko_given_link MATCHES "-z[, ](now|lazy)")
  list(APPEND brisko_hardening_link -Wl,-z,now)
endif()

# Set in this folder's scope, in front of the cached value, so that a new configure starts again
# from the packager's flags alone.
list(JOIN brisko_hardening_compile " " brisko_hardening_compile)
list(JOIN brisko_hardening_link " " brisko_hardening_link)
foreach(lang C CXX)
  string(STRIP "${brisko_hardening_compile} ${CMAKE_${lang}_FLAGS}" CMAKE_${lang}_FLAGS)
endforeach()
string(STRIP "${brisko_hardening_link} ${CMAKE_EXE_LINKER_FLAGS}" CMAKE_EXE_LINKER_FLAGS)
