# Front end of the CMake build: `make demo` and `make test` do all the set-up.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
BUILD := build
SAN_BUILD := build-san
FUZZ_BUILD := build-fuzz
FUZZ_SECONDS ?= 600
FUZZ_TIMEOUTS ?= fail
FUZZ_WORKERS ?= $(shell n=$$(( $(JOBS) / 2 )); [ $$n -ge 1 ] || n=1; echo $$n)
PREFIX ?= /usr/local

.PHONY: all deps build build-san build-fuzz demo test fuzz fuzz-if-available bench install clean format

all: build

# The Debian packages the project needs (listed in tools/deps.sh): checked,
# and installed when missing if this runs as root.
deps:
	@tools/deps.sh

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMOC_WERROR=ON

$(SAN_BUILD)/CMakeCache.txt:
	cmake -S . -B $(SAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DVELMOC_SANITIZE=ON -DVELMOC_WERROR=ON

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

build-san: $(SAN_BUILD)/CMakeCache.txt
	cmake --build $(SAN_BUILD) -j $(JOBS)

$(FUZZ_BUILD)/CMakeCache.txt:
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMOC_FUZZ=ON

build-fuzz: $(FUZZ_BUILD)/CMakeCache.txt
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target velmoc_fuzz legacy_fuzz fuzz_replay_velmoc

# Compiles the example songs in scratch folders, shows what was written and
# renders the demo to a WAV file (tools/demo.sh).
demo: deps
	@$(MAKE) -s build
	@tools/demo.sh $(BUILD)

# Every test, in a normal build and in one with the sanitizers.
test: deps
	$(MAKE) build build-san
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	cd $(SAN_BUILD) && ASAN_OPTIONS=detect_leaks=0 ctest --output-on-failure -j $(JOBS)
	$(MAKE) fuzz-if-available FUZZ_SECONDS=60 FUZZ_TIMEOUTS=report

# Both fuzz targets at once, FUZZ_SECONDS each with FUZZ_WORKERS workers apiece;
# FUZZ_TIMEOUTS=report lists inputs over 10 seconds without failing.
fuzz: build-fuzz
	tests/fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_WORKERS) $(FUZZ_TIMEOUTS)

# The fuzzing of `make fuzz` where clang++ can link libFuzzer; skipped elsewhere.
fuzz-if-available:
	@if tests/fuzz/have_libfuzzer.sh; then $(MAKE) fuzz; \
	else echo "clang++ with libFuzzer not found: fuzzing skipped"; fi

# Times the compiler on generated scores of both kinds, 1 to 20 MB, against the I/O floor,
# and on plain scores of 1 KB and 10 KB (best of 30 runs, velmoc-check too); then
# velmoc-lsp from a change of a 100 KB score to its diagnostics, the chips alone and
# velmoc-play rendering three minutes of a song with every chip, against real time.
bench: build
	bench/run.sh $(BUILD) 1 10 20

# Builds and installs the programs, their manual pages, the documents and
# examples, the editor files and the bash completion under PREFIX; DESTDIR,
# when given, stages the whole tree below it (for a package).
install: $(BUILD)/CMakeCache.txt
	cmake -S . -B $(BUILD) -DCMAKE_INSTALL_PREFIX="$(PREFIX)"
	cmake --build $(BUILD) -j $(JOBS)
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) $(SAN_BUILD) $(FUZZ_BUILD)
