# Two commands do all set-up on a fresh Debian machine:
#   make play   installs missing packages, builds, runs the game
#   make test   installs missing packages, builds, runs every test
JOBS ?= $(shell nproc)
BUILD ?= build
ARGS ?=

.PHONY: play test build deps configure asan-test bench package clean

deps:
	@bash scripts/deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null

build: configure
	@cmake --build $(BUILD) -j$(JOBS)

play: build
	./$(BUILD)/wrenchway $(ARGS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

# The sanitizer build (address + undefined behaviour) and its tests.
asan-test: deps
	@cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DWW_SANITIZE=ON -DWW_BENCH=OFF >/dev/null
	@cmake --build build-asan -j$(JOBS)
	cd build-asan && ASAN_OPTIONS=detect_leaks=0 ctest --output-on-failure -j$(JOBS)

# A Debian package of the installed layout: $(BUILD)/wrenchway_<version>_<arch>.deb
package: build
	cd $(BUILD) && cpack -G DEB

bench: build
	@for b in $(BUILD)/*_bench; do echo "== $$b"; $$b; done

clean:
	rm -rf $(BUILD) build-asan
