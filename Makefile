# SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
# SPDX-License-Identifier: MIT
#
#   make run        install what building and running needs, build the wizard (only the
#                   program, quietly), start it in a sandbox that looks like a Mac user's home,
#                   so Install really installs (into build/Users/...)
#   make run-plain  the same, but start the wizard directly
#   make test       install what the tests add, build everything, run every test, then the unit
#                   and GUI tests again under AddressSanitizer and UndefinedBehaviorSanitizer
#   make bench      install what the benchmarks add, build and run them
#
# tools/install-deps names the packages of each (run, test, bench, resources).

BUILD      ?= build
JOBS       ?= $(shell nproc)
USER_NAME  ?= $(shell id -un)
SANDBOX_HOME = $(BUILD)/Users/$(USER_NAME)

export LANG := C.UTF-8
# The makes that CMake's build runs say nothing of the folders they enter.
MAKEFLAGS += --no-print-directory

SANITIZED_TESTS = unit_tests unit_no_payload_tests gui_tests gui_no_payload_tests

.PHONY: all build program run run-plain test test-sanitized bench clean

all: build

# configure(FOLDER, OPTIONS): CMake's progress goes to FOLDER/configure.log; its warnings and
# errors still show, and the log does too when configuring fails. A folder is configured once;
# one that `make run` configured without the tests gets them when they are asked for.
define configure
@if [ ! -f $(1)/CMakeCache.txt ] \
    || { echo '$(2)' | grep -q -- '-DBUILD_TESTING=ON' \
         && ! grep -qx 'BUILD_TESTING:BOOL=ON' $(1)/CMakeCache.txt; }; then \
    mkdir -p $(1); \
    cmake -S . -B $(1) $(2) >$(1)/configure.log || { cat $(1)/configure.log; exit 1; }; \
fi
endef

# The window needs a display: said before anything is installed or built.
define need_display
@if [ -z "$$DISPLAY" ]; then \
    echo "No X display (DISPLAY is not set), so the wizard's window has nowhere to show." >&2; \
    echo "Run 'make $@' in a terminal of a desktop session, or start the wizard on a" >&2; \
    echo "virtual X server, where nobody sees it:" >&2; \
    echo "  tools/install-deps virtual-display && xvfb-run -a make $@" >&2; \
    exit 2; \
fi
endef

build:
	@tools/install-deps run test
	$(call configure,$(BUILD),-DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON)
	cmake --build $(BUILD) -j $(JOBS)

# Only the program, not the tests. The compiler's messages still show; the build's progress
# lines go to $(BUILD)/build.log.
program:
	@tools/install-deps run
	$(call configure,$(BUILD),-DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF)
	@[ -x $(BUILD)/QuolFontInstall ] || echo "Building the wizard in $(BUILD)/ (about a minute on two cores)"
	@cmake --build $(BUILD) -j $(JOBS) --target QuolFontInstall >$(BUILD)/build.log \
	    || { echo "The build failed: see above, or $(BUILD)/build.log" >&2; exit 1; }

run:
	$(need_display)
	@$(MAKE) program
	@exec tools/run-and-report $(BUILD)/QuolFontInstall $(SANDBOX_HOME) $(USER_NAME)

# A session without a runtime folder (root on a console, a container) gets one in the build
# folder, as a desktop session has one.
run-plain:
	$(need_display)
	@$(MAKE) program
	@if [ -z "$$XDG_RUNTIME_DIR" ]; then \
	    export XDG_RUNTIME_DIR=$(abspath $(BUILD))/runtime; mkdir -p -m 0700 "$$XDG_RUNTIME_DIR"; \
	fi; \
	exec $(BUILD)/QuolFontInstall

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	@$(MAKE) test-sanitized

test-sanitized:
	@tools/install-deps run test
	$(call configure,$(BUILD)-asan,-DCMAKE_BUILD_TYPE=Debug -DQUOL_SANITIZE=ON)
	cmake --build $(BUILD)-asan -j $(JOBS) --target $(SANITIZED_TESTS)
	cd $(BUILD)-asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 \
	    ctest --output-on-failure -j $(JOBS) -R '^(unit|unit_no_payload|gui|gui_no_payload)\.'

bench:
	@tools/install-deps run bench
	$(call configure,$(BUILD)-bench,-DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DQUOL_BUILD_BENCHMARKS=ON)
	cmake --build $(BUILD)-bench -j $(JOBS)
	cmake --build $(BUILD)-bench --target run-benchmarks

clean:
	rm -rf $(BUILD) $(BUILD)-bench $(BUILD)-asan
