# The save and secret commands, compiled into the host library: its
# CMakeLists.txt includes this file, adds HOST_LIB_IO_SOURCES to its sources
# and links HOST_LIB_IO_LIBS. Their tests are registered here.
set(HOST_LIB_IO_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/save_commands.cc
  ${CMAKE_CURRENT_LIST_DIR}/secret_commands.cc)
set(HOST_LIB_IO_LIBS vemtra_download vemtra_text)

vemtra_add_test(secret_commands_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/secret_commands_test.cc
          ${CMAKE_CURRENT_LIST_DIR}/secret_commands.cc
  LIBS vemtra_text vemtra_platform_dummy)
vemtra_add_test(save_commands_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/save_commands_test.cc
          ${CMAKE_CURRENT_LIST_DIR}/save_commands.cc
  LIBS vemtra_download)
