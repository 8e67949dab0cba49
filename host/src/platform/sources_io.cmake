# Clipboard, credential store and well-known folders. Paths are relative to
# host/src/platform; CMakeLists.txt here builds them into vemtra_platform
# (Linux) and vemtra_platform_dummy.
list(APPEND PLATFORM_LINUX_SOURCES
  linux/clipboard_source_x11.cc
  linux/clipboard_writer_gtk.cc
  linux/credentials_libsecret.cc
  linux/folders_xdg.cc
  linux/xdg_user_dirs.cc)
list(APPEND PLATFORM_DUMMY_SOURCES
  dummy/clipboard_memory.cc
  dummy/credentials_memory.cc
  dummy/folders_dummy.cc)
list(APPEND PLATFORM_LINUX_PKGS x11 xfixes gtk+-3.0 libsecret-1)

# vemtra_add_session_test(NAME SOURCES... LIBS...): a GoogleTest binary that
# needs a display, a session bus or a keyring. CTest runs it inside a
# throw-away desktop session, never against the user's own.
function(vemtra_add_session_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest_main GTest::gmock)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  add_test(NAME ${name}
           COMMAND ${PROJECT_SOURCE_DIR}/scripts/with-desktop-session $<TARGET_FILE:${name}>)
  set_tests_properties(${name} PROPERTIES TIMEOUT 300)
endfunction()

# The backends' tests need the libraries that the including file defines
# after this point.
cmake_language(EVAL CODE
  "cmake_language(DEFER CALL include [[${CMAKE_CURRENT_LIST_DIR}/linux/io_tests.cmake]])")
