# The two commands of the README, and the rest of the developer's tasks. Each one installs
# what it needs first (scripts/install-deps only installs what is missing).
SHELL := /bin/bash
DEPS := scripts/install-deps

.PHONY: run test build windows run-windows assets bench fuzz clean

run:
	@$(DEPS) build run
	cmake --preset linux
	cmake --build --preset linux
	./build/linux/viewer/tolvenar

test:
	@$(DEPS) build run test windows assets fuzz
	cmake --workflow --preset linux
	cmake --workflow --preset windows
	cmake --workflow --preset sanitize
	scripts/fuzz 20

build:
	@$(DEPS) build
	cmake --preset linux
	cmake --build --preset linux

windows:
	@$(DEPS) windows
	cmake --preset windows
	cmake --build --preset windows

run-windows: windows
	wine ./build/windows/viewer/tolvenar.exe

# Regenerates resources/chart.bmp and resources/tolvenar.ico from tools/.
assets:
	@$(DEPS) build assets
	scripts/make-assets

bench:
	@$(DEPS) build run test bench windows
	scripts/bench

fuzz:
	@$(DEPS) build fuzz
	scripts/fuzz 300

clean:
	rm -rf build
