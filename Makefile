# Front end of the CMake build: `make demo` and `make test` do all the set-up.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
BUILD := build
SAN_BUILD := build-san

.PHONY: all build build-san demo test bench clean format

all: build

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMOC_WERROR=ON

$(SAN_BUILD)/CMakeCache.txt:
	cmake -S . -B $(SAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DVELMOC_SANITIZE=ON -DVELMOC_WERROR=ON

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

build-san: $(SAN_BUILD)/CMakeCache.txt
	cmake --build $(SAN_BUILD) -j $(JOBS)

# Compiles the example score in a scratch folder and shows what it wrote.
demo: build
	rm -rf $(BUILD)/demo && mkdir -p $(BUILD)/demo
	cp examples/* $(BUILD)/demo/
	cd $(BUILD)/demo && ../velmoc demo.mml; status=$$?; \
	for f in effect.h demo.h define.inc; do \
	  if [ -f $$f ]; then echo "==== $$f"; cat $$f; fi; \
	done; exit $$status
	rm -rf $(BUILD)/demo-legacy && mkdir -p $(BUILD)/demo-legacy
	cp examples/* $(BUILD)/demo-legacy/
	cd $(BUILD)/demo-legacy && ../velmoc-legacy legacy_demo.mml; status=$$?; \
	for f in effect.h legacy_demo.h; do \
	  if [ -f $$f ]; then echo "==== $$f"; cat $$f; fi; \
	done; exit $$status

# Every test, in a normal build and in one with the sanitizers.
test: build build-san
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	cd $(SAN_BUILD) && ASAN_OPTIONS=detect_leaks=0 ctest --output-on-failure -j $(JOBS)

# Times the compiler on generated scores of 1 to 10 MB.
bench: build
	bench/run.sh $(BUILD) 1 2 5 10

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) $(SAN_BUILD)
