# The two commands of a fresh machine: `make run` and `make test`.
SHELL := /bin/bash
BUILD := build
JOBS ?= $(shell nproc)

.PHONY: all deps build windows test test-native test-web test-tsan run package clean

all: build

# Debian packages the build and the suites need (installed only when something is missing).
deps:
	@tools/install-deps.sh

$(BUILD)/build.ninja:
	cmake --preset default

build: $(BUILD)/build.ninja
	cmake --build $(BUILD) -j$(JOBS)

# Builds build/ (with the test program for the whole road, build/automation/wendra) and runs every suite.
test: deps
	@tools/run-tests.sh

test-tsan: deps
	cmake --preset tsan
	cmake --build build-tsan -j$(JOBS) --target pipeline_suites
	ctest --test-dir build-tsan -L pipeline --output-on-failure

# The Windows program and its suites, cross-built with mingw-w64 (libraries: tools/build-windows-deps.sh).
windows: deps
	@tools/build-windows.sh

# Only what running needs: the program (with the page compiled in) and the stand-in service.
run: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j$(JOBS) --target wendra wendra-devservice
	@tools/run-wendra.sh

# The Debian package, $(BUILD)/wendra_<version>_amd64.deb, from the program and its desktop files.
package: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j$(JOBS) --target wendra wendra_package_files
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD) build-tsan build-fuzz build-windows
