# Compiler settings and test helpers shared by every directory.

set(STUB_WARNINGS -Wall -Wextra -Wno-unused-parameter)

if(STUB_TARGET STREQUAL "host")
  set(STUB_SANITIZE -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_options(${STUB_SANITIZE})
  add_link_options(${STUB_SANITIZE})
else()
  # Everything static: an installer must start on a bare Windows, so no
  # libstdc++, libgcc or winpthread DLLs.
  add_link_options(-static -static-libgcc -static-libstdc++)
endif()

# Options of every product source in the win32 build. Code without
# exceptions needs no unwind tables: they would take a sixth of stub.exe.
# Loops stay loops: the compiler would otherwise turn a counting or copying
# loop into a call of the C runtime's strlen, memset or memcpy.
set(STUB_PRODUCT_WIN32_OPTIONS ${STUB_WARNINGS} -fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables
  -fno-tree-loop-distribute-patterns)
# What product code may link against in the win32 build: the four system
# DLLs and libgcc's 64-bit arithmetic. Each product library names them, so
# that they follow every library on stub.exe's link line.
set(STUB_PRODUCT_WIN32_LIBS kernel32 user32 gdi32 advapi32 gcc)

# stub_library(<name> <sources...>): a static library of product code.
function(stub_library name)
  add_library(${name} STATIC ${ARGN})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  if(STUB_TARGET STREQUAL "win32")
    target_compile_options(${name} PRIVATE ${STUB_PRODUCT_WIN32_OPTIONS})
    target_link_libraries(${name} PUBLIC ${STUB_PRODUCT_WIN32_LIBS})
  else()
    target_compile_options(${name} PRIVATE ${STUB_WARNINGS})
    target_link_libraries(${name} PUBLIC platform_host)
    # stub.exe has no C runtime start-up to run constructors of globals;
    # clang tells where one would be needed.
    target_compile_options(${name} PRIVATE -Werror=global-constructors -Werror=exit-time-destructors)
  endif()
endfunction()

# zlib, the reference deflater and inflater of tests and tools: the
# system's on the host, Debian's libz-mingw-w64-dev in the win32 build.
if(STUB_TARGET STREQUAL "host")
  find_package(ZLIB REQUIRED)
  set(STUB_ZLIB ZLIB::ZLIB)
else()
  set(STUB_ZLIB /usr/i686-w64-mingw32/lib/libz.a)
endif()

# stub_library_sources(<out-var> <libs...>): the absolute source paths of
# libraries, for targets that compile them again with other options.
function(stub_library_sources out)
  set(result)
  foreach(lib IN LISTS ARGN)
    get_target_property(dir ${lib} SOURCE_DIR)
    get_target_property(sources ${lib} SOURCES)
    foreach(source IN LISTS sources)
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${dir})
      list(APPEND result ${source})
    endforeach()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

macro(stub_add_googletest)
  set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
endmacro()

# stub_test(<name> SOURCES <files...> [LIBS <libs...>] [SCREEN WxHxD]
#           [TIMEOUT s] [HOST_ONLY|WIN32_ONLY] [ENV k=v...])
# One test program and one ctest entry. In the win32 build it runs under
# wine through CMAKE_CROSSCOMPILING_EMULATOR; SCREEN gives it its own Xvfb
# display of that size.
function(stub_test name)
  cmake_parse_arguments(T "HOST_ONLY;WIN32_ONLY" "SCREEN;TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
  if(T_HOST_ONLY AND NOT STUB_TARGET STREQUAL "host")
    return()
  endif()
  if(T_WIN32_ONLY AND NOT STUB_TARGET STREQUAL "win32")
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
  target_compile_options(${name} PRIVATE ${STUB_WARNINGS})
  target_link_libraries(${name} PRIVATE ${T_LIBS} gtest_main gtest)
  add_test(NAME ${name} COMMAND ${name})
  set(env ${T_ENV})
  if(T_SCREEN)
    list(APPEND env STUB_SCREEN=${T_SCREEN})
  endif()
  list(APPEND env STUB_SOURCE_DIR=${CMAKE_SOURCE_DIR} STUB_BINARY_DIR=${CMAKE_BINARY_DIR})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}")
  if(T_TIMEOUT)
    set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT})
  else()
    set_tests_properties(${name} PROPERTIES TIMEOUT 300)
  endif()
endfunction()
