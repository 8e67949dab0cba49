# What the cross-built Windows host builds against. The SDKs come from
# scripts/windows-deps (VEMTRA_WINDOWS_DEPS); build-time tools, which must run
# here, from the native build (VEMTRA_NATIVE_TOOLS_DIR).
set(VEMTRA_WINDOWS_DEPS ${CMAKE_BINARY_DIR}/deps CACHE PATH "Output of scripts/windows-deps")
set(VEMTRA_NATIVE_TOOLS_DIR ${PROJECT_SOURCE_DIR}/build/tools CACHE PATH
    "Build-time tools of the native build")

# Windows 10 and later; wide-character Win32 calls throughout.
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE NOMINMAX
                        WIN32_LEAN_AND_MEAN)
# One self-contained program: no MinGW runtime DLLs to ship beside it.
add_link_options(-static)

set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# nlohmann/json is header-only: the system's copy, seen through a folder of
# its own so that no other Linux header comes into view.
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/header-only)
file(CREATE_LINK /usr/include/nlohmann ${CMAKE_BINARY_DIR}/header-only/nlohmann SYMBOLIC)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json INTERFACE ${CMAKE_BINARY_DIR}/header-only)

# The Brotli decoder for the built-in assets.
set(brotli ${VEMTRA_WINDOWS_DEPS}/brotli/c)
if(NOT EXISTS ${brotli}/dec/decode.c)
  message(FATAL_ERROR "Brotli sources missing: run scripts/windows-deps ${VEMTRA_WINDOWS_DEPS}")
endif()
file(GLOB brotli_sources ${brotli}/common/*.c ${brotli}/dec/*.c)
add_library(vemtra_brotlidec STATIC ${brotli_sources})
target_include_directories(vemtra_brotlidec PUBLIC ${brotli}/include)
target_compile_options(vemtra_brotlidec PRIVATE -w)

# The WebView2 SDK: its header, plus the two things MinGW lacks for it.
set(webview2 ${VEMTRA_WINDOWS_DEPS}/webview2/build/native)
add_library(vemtra_webview2 INTERFACE)
target_include_directories(vemtra_webview2 SYSTEM INTERFACE ${webview2}/include
                           ${PROJECT_SOURCE_DIR}/host/src/platform/windows/mingw_shims)
set(VEMTRA_WEBVIEW2_LOADER ${webview2}/x64/WebView2Loader.dll)

foreach(tool vemtra_embed_files vemtra_draw_icon vemtra_pack_icon)
  add_executable(${tool} IMPORTED)
  set_target_properties(${tool} PROPERTIES IMPORTED_LOCATION ${VEMTRA_NATIVE_TOOLS_DIR}/${tool})
endforeach()

# vemtra_add_windows_test(NAME SOURCES... LIBS...): a GoogleTest program of
# the Windows backend, run under Wine by scripts/windows-tests.
function(vemtra_add_windows_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest_main GTest::gmock)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
endfunction()
