# The two commands of the README, and the rest of the developer's tasks. Each one installs
# what it needs first (scripts/install-deps only installs what is missing).
SHELL := /bin/bash
DEPS := scripts/install-deps

# As many compilers and tests at once as there are cores; the presets take the numbers from
# these two variables, which a caller may set otherwise.
CORES := $(shell nproc 2>/dev/null || echo 2)
export CMAKE_BUILD_PARALLEL_LEVEL ?= $(CORES)
export CTEST_PARALLEL_LEVEL ?= $(CORES)

.PHONY: run test test-deps test-fresh build windows run-windows assets bench fuzz package package-windows clean

# Only the program: the tests and benchmarks are built by `make build` and `make test`.
run:
	@$(DEPS) build run
	cmake --preset linux
	cmake --build --preset linux --target tolvenar
	./build/linux/viewer/tolvenar

# The three builds and every test, side by side where they can be (see scripts/test-all).
test: test-deps
	scripts/test-all

# What `make test` needs, installed without running it (scripts/test-fresh's first step).
test-deps:
	@$(DEPS) build run test windows assets fuzz package

# `make test` on a fresh minimal Debian root: SUITE=bookworm or SUITE=trixie.
test-fresh:
	@$(DEPS) fresh
	scripts/test-fresh $(SUITE)

build:
	@$(DEPS) build
	cmake --preset linux
	cmake --build --preset linux

windows:
	@$(DEPS) windows
	cmake --preset windows
	cmake --build --preset windows

# In the build's own Wine prefix, as the tests run it, never in ~/.wine.
run-windows:
	@$(DEPS) windows
	cmake --preset windows
	cmake --build --preset windows --target tolvenar
	cmake/wine-run build/windows/wine-prefix build/windows/viewer/tolvenar.exe

# Regenerates resources/chart.bmp, resources/tolvenar.ico and resources/hicolor/ from tools/.
assets:
	@$(DEPS) build assets
	scripts/make-assets

# The Debian package, build/linux/tolvenar_<version>_<architecture>.deb.
package:
	@$(DEPS) build package
	cmake --preset linux
	cmake --build --preset linux
	cd build/linux && cpack

# The Windows zip, build/windows/tolvenar-<version>-win32.zip: the executable and a read-me.
package-windows:
	@$(DEPS) windows package
	cmake --preset windows
	cmake --build --preset windows --target package_windows

bench:
	@$(DEPS) build run test bench windows
	scripts/bench

fuzz:
	@$(DEPS) build fuzz
	scripts/fuzz 300

clean:
	rm -rf build
