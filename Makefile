# Thin wrapper around CMake; every rule builds through Ninja. Each target
# first installs whatever a fresh Debian machine lacks (tools/install-deps).
BUILD ?= build
SANITIZE_BUILD ?= build-sanitize
FUZZ_BUILD ?= build-fuzz
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
# The normal build's CMake build type (RelWithDebInfo when empty).
BUILD_TYPE ?=
# make fuzz: FUZZ_SECONDS per target, or, when FUZZ_BUDGET is set, that many
# seconds of wall time shared out over all the targets.
FUZZ_SECONDS ?= 30
FUZZ_BUDGET ?=
FUZZ_TARGETS ?=

.PHONY: all deps build build-sanitize check check-sanitize fuzz-build fuzz bench demo clean

all: build

deps:
	@tools/install-deps

$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) -G Ninja $(if $(BUILD_TYPE),-DCMAKE_BUILD_TYPE=$(BUILD_TYPE)) \
	  $(CMAKE_FLAGS)

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

check: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

ifeq ($(SANITIZE_BUILD),$(FUZZ_BUILD))
# One configuration serves check-sanitize and fuzz (CI does this to compile
# every source once for both): sanitizers plus the fuzzing instrumentation,
# its tests and its libFuzzer programs built together.
$(SANITIZE_BUILD)/build.ninja: | deps
	cmake -S . -B $(SANITIZE_BUILD) -G Ninja -DWOX_SANITIZE=ON -DWOX_FUZZ=ON \
	  -DCMAKE_BUILD_TYPE=Sanitize $(CMAKE_FLAGS)
else
$(SANITIZE_BUILD)/build.ninja: | deps
	cmake -S . -B $(SANITIZE_BUILD) -G Ninja -DWOX_SANITIZE=ON -DCMAKE_BUILD_TYPE=Sanitize $(CMAKE_FLAGS)

$(FUZZ_BUILD)/build.ninja: | deps
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DWOX_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)
endif

build-sanitize: deps $(SANITIZE_BUILD)/build.ninja
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)

# Code with the sanitizers and the fuzzing instrumentation (unoptimised
# code above all, as in a Debug build made by hand) takes several times the
# stack per call that the release build does, so the
# tests that drive the bounded recursions to their limits get a 64 MiB stack
# (when the hard limit allows it) rather than the usual 8 MiB.
SANITIZE_STACK = ulimit -s 65536 2>/dev/null || true;

check-sanitize: build-sanitize
	$(SANITIZE_STACK) \
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:halt_on_error=1 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(SANITIZE_BUILD) --output-on-failure -j $(JOBS)

# Builds only the fuzz targets and what they link.
fuzz-build: deps $(FUZZ_BUILD)/build.ninja
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target wox_fuzz_all

# Runs each fuzz target (all of them, or those named in FUZZ_TARGETS).
fuzz: fuzz-build
	$(SANITIZE_STACK) FUZZ_BUDGET=$(FUZZ_BUDGET) tools/run-fuzzers $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_TARGETS)

# Benchmarks are never part of check; they build in the normal tree.
bench: build
	cmake --build $(BUILD) -j $(JOBS) --target wox_bench_all
	@set -e; for b in $(BUILD)/bench/bench-*; do \
	  [ -x "$$b" ] || continue; echo "== $$b"; "$$b"; done
	cmake --build $(BUILD) -j $(JOBS) --target z++ stub-tool wox-probe
	tools/bench-programs $(BUILD)
	tools/bench-preprocessor $(BUILD)

# Compiles and links hello.cc through the stand-in tools and shows a
# misspelt option's suggestion.
demo: build
	tools/demo $(BUILD)

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(FUZZ_BUILD)
