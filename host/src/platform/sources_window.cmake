# The window side of the platform layer: window host and web view, tray,
# global shortcut, single-instance guard and opener.
list(APPEND PLATFORM_LINUX_SOURCES
  linux/gtk_window_host.cc
  linux/tray_linux.cc
  linux/hotkey_x11.cc
  linux/single_instance_unix.cc
  linux/opener_gio.cc
  linux/thread_posix.cc
)
list(APPEND PLATFORM_DUMMY_SOURCES
  dummy/fake_window.cc
  dummy/opener_dummy.cc
  dummy/shell_dummy.cc
  dummy/thread_dummy.cc
)
list(APPEND PLATFORM_LINUX_PKGS gtk+-3.0 webkit2gtk-4.1 dbusmenu-glib-0.4 x11 gio-unix-2.0)
