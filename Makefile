# The one entry point: build, test, run and bench everything.
BUILD ?= build
JOBS ?= $(shell nproc)
# ccache, where installed, makes rebuilds after a branch switch cheap.
CCACHE := $(shell command -v ccache 2>/dev/null)
# Ninja decides that nothing is to be done far sooner than CMake's Makefiles.
GENERATOR ?= Ninja
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  $(if $(CCACHE),-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
# A failing build must fail make even when its output is filtered.
SHELL := bash
.SHELLFLAGS := -o pipefail -c

.PHONY: all bootstrap build client cpp test test-client test-cpp run bench package demo clean \
  windows

all: build

# What scripts/bootstrap installs changes only with the script itself, the
# Client's lock file, or the system's packages (their status file), so it
# runs only when one of them changed since it last ran clean.
BOOTSTRAP_STAMP := $(BUILD)/bootstrap-stamp

$(BOOTSTRAP_STAMP): scripts/bootstrap client/package-lock.json $(wildcard /var/lib/dpkg/status)
	@scripts/bootstrap
	@mkdir -p $(BUILD) && touch $@

bootstrap: $(BOOTSTRAP_STAMP)

# The Client is built only when a file it is built from changed: a fresh
# dist/ gives every asset a new time, which would embed them again and relink
# every program. Tests, benches and the test fixtures are not part of it.
CLIENT_INPUTS := $(shell find client \( -name node_modules -o -name dist -o -path client/test \
  -o -path client/bench -o -name '*.test.ts' -o -name '*.test.tsx' \) -prune -o -type f -print)
CLIENT_OUTPUT := client/dist/index.html

$(CLIENT_OUTPUT): $(CLIENT_INPUTS) | bootstrap
	@cd client && npx vite build --logLevel warn

client: $(CLIENT_OUTPUT)

# Configured only when new or when the generator or the flags differ.
CONFIGURE = scripts/configure $(BUILD) '$(GENERATOR)' $(CMAKE_FLAGS)

cpp: bootstrap client
	@$(CONFIGURE)
	@env -u MAKEFLAGS -u MAKELEVEL cmake --build $(BUILD) -j $(JOBS) | \
	  { grep --line-buffered -v -e '] Built target ' -e '^Consolidate compiler generated dependencies' \
	    -e '^ninja: no work to do' -e 'Re-checking globbed directories' || true; }

build: cpp

test: build windows
	@scripts/test

run: build
	@scripts/run

bench: build
	@scripts/bench

# The Windows host, cross-built with MinGW-w64 into $(WINDOWS_BUILD):
# bin/vemtra.exe and its tests, which scripts/windows-tests runs under Wine.
# Build-time tools come from the native build.
WINDOWS_BUILD ?= build-windows
windows: client
	@scripts/bootstrap --windows
	@scripts/windows-deps $(WINDOWS_BUILD)/deps
	@$(CONFIGURE)
	@env -u MAKEFLAGS -u MAKELEVEL cmake --build $(BUILD) -j $(JOBS) \
	  --target vemtra_embed_files vemtra_draw_icon vemtra_pack_icon
	@cmake -S . -B $(WINDOWS_BUILD) $(CMAKE_FLAGS) \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
	  -DVEMTRA_NATIVE_TOOLS_DIR=$(abspath $(BUILD))/tools \
	  -DVEMTRA_INSTALLER_DIR=$(abspath $(BUILD)) >/dev/null
	@env -u MAKEFLAGS -u MAKELEVEL cmake --build $(WINDOWS_BUILD) -j $(JOBS)

# Debian packages vemtra and vemtra-service and the Windows installer,
# written into $(BUILD).
package: build windows
	@env -u MAKEFLAGS -u MAKELEVEL cmake --build $(BUILD) --target package
	@env -u MAKEFLAGS -u MAKELEVEL cmake --build $(WINDOWS_BUILD) --target installer

demo: build
	@scripts/demo

clean:
	rm -rf $(BUILD) $(WINDOWS_BUILD) client/dist
