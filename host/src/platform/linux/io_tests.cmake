# Tests of the clipboard, credential and folder backends.
set(_dir ${CMAKE_CURRENT_LIST_DIR})
vemtra_add_test(folders_xdg_test
  SOURCES ${_dir}/folders_xdg_test.cc
  LIBS vemtra_platform)
vemtra_add_session_test(credentials_libsecret_test
  SOURCES ${_dir}/credentials_libsecret_test.cc
  LIBS vemtra_platform)
vemtra_add_session_test(clipboard_x11_test
  SOURCES ${_dir}/clipboard_x11_test.cc
  LIBS vemtra_platform)
