# SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
# SPDX-License-Identifier: MIT
#
# QuolFontInstall on Debian 12. Each target first installs the Debian packages it needs that
# are missing (tools/install-deps: as root or through sudo; apt's output goes to
# build/install-deps.log, a line sums it up).
#
#   make help             this text; a bare `make` prints it too, and installs and builds nothing
#   make run              build the wizard (only the program, quietly) and start it in a sandbox
#                         that looks like a Mac user's home, so that Install really installs (into
#                         build/Users/<you>/Library/Fonts); the closing line says what the run did
#   make run-plain        the same, but start the wizard directly, without the sandbox
#   make test             build everything, run every test, then the unit, save and GUI tests
#                         again under AddressSanitizer and UndefinedBehaviorSanitizer
#   make test-under-load  build as make test does, then run its tests ROUNDS times in a row (3)
#                         beside stress-ng loading the processors, the disk and the memory
#   make bench            build the benchmarks (Release) and run them (bench/README.md)
#   make clean            remove the build folders (build, build-asan, build-bench), and with
#                         build the fonts that `make run` installed; the Debian packages stay
#
#   JOBS=N                parallel build and test jobs (the number of cores)
#   ROUNDS=N              rounds of make test-under-load

BUILD      ?= build
JOBS       ?= $(shell nproc)
ROUNDS     ?= 3
USER_NAME  ?= $(shell id -un)
SANDBOX_HOME = $(BUILD)/Users/$(USER_NAME)

export LANG := C.UTF-8
# The makes that CMake's build runs say nothing of the folders they enter.
MAKEFLAGS += --no-print-directory

SANITIZED_TESTS = unit_tests unit_no_payload_tests save_tests gui_tests gui_no_payload_tests
UNIT_SAVE_GUI = '^(unit|unit_no_payload|save|gui|gui_no_payload)\.'
INSTALL_DEPS = tools/install-deps --log $(BUILD)/install-deps.log
# Run through sudo, the targets give what root made in the build folders back to the user.
HAND_BACK = tools/hand-back $(BUILD) $(BUILD)-asan $(BUILD)-bench .deps

.PHONY: help build build-sanitized program run run-plain test test-sanitized test-runs \
        test-under-load bench clean

# The header above, without its licence lines.
help:
	@sed -n '4,/^$$/s/^# \{0,1\}//p' $(firstword $(MAKEFILE_LIST))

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

# After ctest: what tests print of what they did (ctest shows nothing of a test that passed):
# the call sweep's and the crash states' counts, what the macOS checks compiled and linked; and
# each skipped test with its reason. From the report ctest writes.
define test_summary
@tools/test-summary $(1)/Testing/junit.xml
endef
# The report the summary is read from, with all that each test printed (ctest keeps only the
# first kilobyte of a test that passed).
CTEST_REPORT = --output-junit Testing/junit.xml --test-output-size-passed 262144

build:
	@$(INSTALL_DEPS) run test
	$(call configure,$(BUILD),-DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON)
	cmake --build $(BUILD) -j $(JOBS)

# Only the program, not the tests. The compiler's messages still show; the build's progress
# lines go to $(BUILD)/build.log.
program:
	@$(INSTALL_DEPS) run
	$(call configure,$(BUILD),-DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF)
	@tools/build-quietly $(BUILD)/build.log "Building the wizard in $(BUILD)/" \
	    cmake --build $(BUILD) -j $(JOBS) --target QuolFontInstall \
	    || { echo "The build failed: see above, or $(BUILD)/build.log" >&2; exit 1; }

run:
	$(need_display)
	@$(MAKE) program || { $(HAND_BACK); exit 1; }
	@tools/run-and-report $(BUILD)/QuolFontInstall $(SANDBOX_HOME) $(USER_NAME); \
	    status=$$?; $(HAND_BACK); exit $$status

# A session without a runtime folder (root on a console, a container) gets one in the build
# folder, as a desktop session has one.
# Started by its full path, the wizard derives the font folder from where the checkout lies: a
# checkout outside /Users/ gives /Users//Library/Fonts/, which a Linux machine does not have.
run-plain:
	$(need_display)
	@$(MAKE) program || { $(HAND_BACK); exit 1; }
	@if [ -z "$$XDG_RUNTIME_DIR" ]; then \
	    export XDG_RUNTIME_DIR=$(abspath $(BUILD))/runtime; mkdir -p -m 0700 "$$XDG_RUNTIME_DIR"; \
	fi; \
	$(abspath $(BUILD))/QuolFontInstall; status=$$?; $(HAND_BACK); exit $$status

test: build
	$(plain_tests)
	@$(MAKE) test-sanitized

test-sanitized: build-sanitized
	$(sanitized_tests)

build-sanitized:
	@$(INSTALL_DEPS) run test
	$(call configure,$(BUILD)-asan,-DCMAKE_BUILD_TYPE=Debug -DQUOL_SANITIZE=ON)
	cmake --build $(BUILD)-asan -j $(JOBS) --target $(SANITIZED_TESTS)

define plain_tests
cd $(BUILD) && ctest --output-on-failure -j $(JOBS) $(CTEST_REPORT)
$(call test_summary,$(BUILD))
endef

define sanitized_tests
cd $(BUILD)-asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --output-on-failure -j $(JOBS) -R $(UNIT_SAVE_GUI) $(CTEST_REPORT)
$(call test_summary,$(BUILD)-asan)
endef

# What make test runs once both builds are made.
test-runs:
	$(plain_tests)
	$(sanitized_tests)

# make test's tests beside a load like a busy shared or CI machine's (tools/under-load); both
# builds are made before the load starts.
test-under-load: build build-sanitized
	@tools/under-load $(ROUNDS) $(MAKE) test-runs

bench:
	@$(INSTALL_DEPS) run bench
	$(call configure,$(BUILD)-bench,-DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DQUOL_BUILD_BENCHMARKS=ON)
	cmake --build $(BUILD)-bench -j $(JOBS)
	cmake --build $(BUILD)-bench --target run-benchmarks

clean:
	rm -rf $(BUILD) $(BUILD)-bench $(BUILD)-asan
