# Debian packages from the install components of packaging/: `make package`.
# Dependencies come from the binaries (dpkg-shlibdeps); by hand only the
# programs the web engine runs, which no binary links.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vemtra)
set(CPACK_PACKAGE_VENDOR vemtra)
set(CPACK_PACKAGE_CONTACT "${VEMTRA_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SOURCE vemtra)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

set(CPACK_COMPONENTS_ALL "")
if(TARGET vemtra)
  list(APPEND CPACK_COMPONENTS_ALL vemtra)
  set(CPACK_DEBIAN_VEMTRA_PACKAGE_NAME vemtra)
  set(CPACK_DEBIAN_VEMTRA_PACKAGE_SECTION utils)
  # The keys and the session token live in the Secret Service; without a
  # provider nothing can be kept. Any provider serves (the virtual package).
  set(CPACK_DEBIAN_VEMTRA_PACKAGE_RECOMMENDS "gnome-keyring | org.freedesktop.secrets")
  # The web process's sandbox: bwrap confines it, xdg-dbus-proxy filters its bus.
  set(CPACK_DEBIAN_VEMTRA_PACKAGE_DEPENDS "bubblewrap, xdg-dbus-proxy")
  set(CPACK_COMPONENT_VEMTRA_DESCRIPTION
"end-to-end-encrypted clipboard history shared between devices
vemtra keeps the texts you copy and the files you drop in a searchable
history that follows you to your other computers and phones. Everything is
encrypted on this device before it leaves it.

It lives in the notification area; Ctrl+Shift+V shows or hides its window.")
endif()
if(TARGET vemtra-service)
  list(APPEND CPACK_COMPONENTS_ALL vemtra-service)
  set(CPACK_DEBIAN_VEMTRA-SERVICE_PACKAGE_NAME vemtra-service)
  set(CPACK_DEBIAN_VEMTRA-SERVICE_PACKAGE_SECTION net)
  set(CPACK_COMPONENT_VEMTRA-SERVICE_DESCRIPTION
"stand-in service for the vemtra clipboard sync client
The HTTP API, SQLite database and pre-signed file storage that the vemtra
desktop client talks to, for tests and self-hosting. It only ever receives
encrypted clips and files.

A hardened systemd unit, vemtra-service.service, runs it as a dynamic user
on loopback; it is not started on installation.")
endif()

include(CPack)
