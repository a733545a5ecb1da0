# The two commands of the README, and the rest of the developer's tasks. Each one installs
# what it needs first (scripts/install-deps only installs what is missing).
SHELL := /bin/bash
DEPS := scripts/install-deps

# As many compilers and tests at once as there are cores; the presets take the numbers from
# these two variables, which a caller may set otherwise.
CORES := $(shell nproc 2>/dev/null || echo 2)
export CMAKE_BUILD_PARALLEL_LEVEL ?= $(CORES)
export CTEST_PARALLEL_LEVEL ?= $(CORES)

.PHONY: run help test test-deps test-fresh build lint windows run-windows assets bench fuzz \
	package package-windows clean

# Each task's line in `make help` is the "##" comment over it.

## make run: installs what is missing, builds the program (build/linux), opens the window
# Only the program: the tests and benchmarks are built by `make build` and `make test`.
run:
	@$(DEPS) build run
	cmake --preset linux
	cmake --build --preset linux --target tolvenar
	./build/linux/viewer/tolvenar

## make help: this list
help:
	@sed -n 's/^## //p' $(firstword $(MAKEFILE_LIST))

## make test: installs what is missing, builds both platforms, runs every test (scripts/test-all)
# The three builds and every test, side by side where they can be (see scripts/test-all).
test: test-deps
	scripts/test-all

## make test-deps: installs what make test needs (apt-get through sudo), runs nothing
# What `make test` needs, installed without running it (scripts/test-fresh's first step).
test-deps:
	@$(DEPS) build run test windows assets fuzz package

## make test-fresh SUITE=bookworm|trixie: make test on a fresh minimal Debian root (as root)
test-fresh:
	@case "$(SUITE)" in bookworm | trixie) ;; *) \
	  echo "usage: make test-fresh SUITE=bookworm, or SUITE=trixie (as root)" >&2; \
	  exit 2 ;; esac
	@$(DEPS) fresh
	scripts/test-fresh $(SUITE)

## make build: the Linux build with its tests, none of them run (build/linux)
build:
	@$(DEPS) build
	cmake --preset linux
	cmake --build --preset linux

## make lint: the formatting check and clang-tidy over the sources, as make test runs them
lint:
	@$(DEPS) build test
	cmake --preset linux
	cmake --build --preset linux
	scripts/lint build/linux

## make windows: the Windows build with its tests, none of them run (build/windows)
windows:
	@$(DEPS) windows
	cmake --preset windows
	cmake --build --preset windows

## make run-windows: the Windows program under Wine, in the build's own prefix
# In the build's own Wine prefix, as the tests run it, never in ~/.wine.
run-windows:
	@$(DEPS) windows
	cmake --preset windows
	cmake --build --preset windows --target tolvenar
	cmake/wine-run build/windows/wine-prefix build/windows/viewer/tolvenar.exe

## make assets: regenerates the chart, the icon and its PNGs in resources/ from tools/
assets:
	@$(DEPS) build assets
	scripts/make-assets

## make package: the Debian package, build/linux/tolvenar_<version>_<architecture>.deb
package:
	@$(DEPS) build package
	cmake --preset linux
	cmake --build --preset linux
	cd build/linux && cpack

## make package-windows: the Windows zip, build/windows/tolvenar-<version>-win32.zip
# The executable and a read-me.
package-windows:
	@$(DEPS) windows package
	cmake --preset windows
	cmake --build --preset windows --target package_windows

## make bench: the benchmarks (build/bench*): a table of each target and whether it is met
bench:
	@$(DEPS) build run test bench windows
	scripts/bench

## make fuzz: five minutes of fuzzing for each picture decoder
fuzz:
	@$(DEPS) build fuzz
	scripts/fuzz 300

## make clean: removes build/, and with it every build and Wine prefix of this tree
clean:
	rm -rf build
