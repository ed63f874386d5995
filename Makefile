# Front door: `make run` and `make test` work from a fresh clone on Debian.
BUILD        ?= build
ASAN_BUILD   ?= build-asan
FUZZ_BUILD   ?= build-fuzz
LTO_BUILD    ?= build-lto
TSAN_BUILD   ?= build-tsan
RUN_DIR      ?= run
EXPORT_DIR   ?= out/export
FUZZ_SECONDS ?= 30
JOBS         ?= $(shell nproc)
CMAKE_FLAGS  ?=
PREFIX       ?= /usr/local

.PHONY: all bootstrap build run test install asan lto tsan export bench fuzz-build fuzz fuzz-replay \
  format clean

all: build

bootstrap:
	@scripts/bootstrap

# Warnings are errors in every build made here (a plain cmake build leaves them warnings). A build
# directory made before keeps its generator and build type; it is only switched to -Werror.
NEW_BUILD_FLAGS = $(if $(wildcard $(BUILD)/CMakeCache.txt),,-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo)

build: bootstrap
	cmake -S . -B $(BUILD) $(NEW_BUILD_FLAGS) -DKELVO_WERROR=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

# The editor on a working copy of the sample, so editing never touches the tracked files. Builds
# the program alone, so the first window comes quickly; `make test` builds the rest.
run: bootstrap
	cmake -S . -B $(BUILD) $(NEW_BUILD_FLAGS) -DKELVO_WERROR=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS) --target kelvo
	@scripts/run-sample $(BUILD)/src/kelvo $(RUN_DIR)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The program, its sample actor, documents and manual page under PREFIX (DESTDIR is honoured).
install: build
	cmake --install $(BUILD) --prefix "$(PREFIX)"

asan: bootstrap
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKELVO_SANITIZE=ON -DKELVO_BENCH=OFF \
	  -DKELVO_WERROR=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS)

# The programs linked whole (link-time optimisation): a name defined two ways in two files (the One
# Definition Rule) fails the link. test_app links every folder with the app's tests; the other test
# programs only repeat parts of it, at the cost of a whole-program link each.
lto: bootstrap
	cmake -S . -B $(LTO_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVO_LTO=ON \
	  -DKELVO_BENCH=OFF -DKELVO_WERROR=ON $(CMAKE_FLAGS)
	cmake --build $(LTO_BUILD) -j $(JOBS) --target kelvo kelvo-mesh test_app

# The export's drawing threads under ThreadSanitizer: the tests that export on several threads.
tsan: bootstrap
	cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVO_TSAN=ON \
	  -DKELVO_BENCH=OFF -DKELVO_WERROR=ON $(CMAKE_FLAGS)
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target test_export
	TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
	  $(TSAN_BUILD)/tests/test_export --gtest_filter='ParallelExport.*'

export: build
	@mkdir -p $(EXPORT_DIR)
	cd $(EXPORT_DIR) && $(CURDIR)/$(BUILD)/src/kelvo -automake $(CURDIR)/data/sample --png png \
	  --atlas --gif; \
	  status=$$?; [ $$status -eq 1 ] || { echo "export failed (status $$status)"; exit 1; }
	@echo "export written to $(EXPORT_DIR)"

bench: build
	$(BUILD)/bench/kelvo_bench

# Every fuzz target (clang); `make fuzz` runs each for FUZZ_SECONDS, `make fuzz-replay` only runs
# each over its seed corpus, as CI does.
fuzz-build: bootstrap
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DKELVO_FUZZ=ON -DKELVO_TESTS=OFF -DKELVO_BENCH=OFF -DKELVO_WERROR=ON $(CMAKE_FLAGS)
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzzers

fuzz: fuzz-build
	@scripts/run-fuzzers $(FUZZ_BUILD) $(FUZZ_SECONDS)

fuzz-replay: fuzz-build
	@scripts/run-fuzzers $(FUZZ_BUILD) 0

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(LTO_BUILD) $(TSAN_BUILD)
