# The one entry point: build, test, run and bench everything.
BUILD ?= build
JOBS ?= $(shell nproc)
# ccache, where installed, makes rebuilds after a branch switch cheap.
CCACHE := $(shell command -v ccache 2>/dev/null)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  $(if $(CCACHE),-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)

.PHONY: all bootstrap build client cpp test test-client test-cpp run bench package demo clean

all: build

bootstrap:
	@scripts/bootstrap

client: bootstrap
	@cd client && npx vite build --logLevel warn

cpp: bootstrap client
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null
	@env -u MAKEFLAGS -u MAKELEVEL cmake --build $(BUILD) -j $(JOBS)

build: cpp

test: build
	@scripts/test

run: build
	@scripts/run

bench: build
	@scripts/bench

# Debian packages vemtra and vemtra-service, written into $(BUILD).
package: build
	@env -u MAKEFLAGS -u MAKELEVEL cmake --build $(BUILD) --target package

demo: build
	@scripts/demo

clean:
	rm -rf $(BUILD) client/dist
