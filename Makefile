# SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
# SPDX-License-Identifier: MIT
#
#   make run        install what is missing, build the wizard (only the program, quietly), start it
#                   in a sandbox that looks like a Mac user's home, so Install really installs
#                   (into build/Users/...)
#   make run-plain  build the wizard and start it directly
#   make test       install what is missing, build, run every test, then the unit and GUI
#                   tests again under AddressSanitizer and UndefinedBehaviorSanitizer
#   make bench      build and run the benchmarks

BUILD      ?= build
JOBS       ?= $(shell nproc)
USER_NAME  ?= $(shell id -un)
SANDBOX_HOME = $(BUILD)/Users/$(USER_NAME)

export LANG := C.UTF-8

SANITIZED_TESTS = unit_tests unit_no_payload_tests gui_tests gui_no_payload_tests

.PHONY: all deps build program run run-plain test test-sanitized bench clean

all: build

deps:
	@tools/install-deps

# CMake's progress goes to a log; its warnings and errors still show, and the log does too when
# configuring fails.
$(BUILD)/CMakeCache.txt: | deps
	@mkdir -p $(BUILD)
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >$(BUILD)/configure.log \
	    || { cat $(BUILD)/configure.log; exit 1; }

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

# Only the program, not the tests. The compiler's messages still show; the build's progress
# lines go to $(BUILD)/build.log.
program: deps $(BUILD)/CMakeCache.txt
	@echo "Building the wizard in $(BUILD)/ (a few minutes the first time)"
	@cmake --build $(BUILD) -j $(JOBS) --target QuolFontInstall >$(BUILD)/build.log \
	    || { echo "The build failed: see above, or $(BUILD)/build.log" >&2; exit 1; }

run: program
	@status=0; tools/run-sandboxed $(BUILD)/QuolFontInstall $(SANDBOX_HOME) $(USER_NAME) || status=$$?; \
	if [ $$status -ne 2 ]; then \
	    font=$(SANDBOX_HOME)/Library/Fonts/quol.ttf; \
	    if [ -f $$font ]; then echo "quol.ttf landed in $$font (/Users/$(USER_NAME)/Library/Fonts/quol.ttf in the sandbox)"; \
	    else echo "No quol.ttf was installed into $(SANDBOX_HOME)/Library/Fonts/"; fi; \
	fi; exit $$status

run-plain: program
	@if [ -z "$$DISPLAY" ]; then echo "No X display (DISPLAY is not set). Try: xvfb-run -a make run-plain" >&2; exit 2; fi
	$(BUILD)/QuolFontInstall

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	@$(MAKE) --no-print-directory test-sanitized

test-sanitized: deps
	cmake -S . -B $(BUILD)-asan -DCMAKE_BUILD_TYPE=Debug -DQUOL_SANITIZE=ON
	cmake --build $(BUILD)-asan -j $(JOBS) --target $(SANITIZED_TESTS)
	cd $(BUILD)-asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 \
	    ctest --output-on-failure -j $(JOBS) -R '^(unit|unit_no_payload|gui|gui_no_payload)\.'

bench:
	@tools/install-deps --bench
	cmake -S . -B $(BUILD)-bench -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DQUOL_BUILD_BENCHMARKS=ON
	cmake --build $(BUILD)-bench -j $(JOBS)
	cmake --build $(BUILD)-bench --target run-benchmarks

clean:
	rm -rf $(BUILD) $(BUILD)-bench $(BUILD)-asan
