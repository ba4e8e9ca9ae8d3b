# Two commands do all set-up on a fresh Debian machine:
#   make play   installs missing packages, builds, runs the game
#   make test   installs missing packages, builds, runs every test
JOBS ?= $(shell nproc)
BUILD ?= build
ARGS ?=

.PHONY: play test build deps configure asan-test fuzz bench package clean promo-host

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

# The sanitizer build (address + undefined behaviour) and its tests. The sweep of every level
# with every other car checks driving outcomes, not memory: the Release run covers it, and here it
# would cost more than the rest of the sanitizer tests together.
asan-test: deps
	@cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DWW_SANITIZE=ON -DWW_BENCH=OFF >/dev/null
	@cmake --build build-asan -j$(JOBS)
	cd build-asan && ASAN_OPTIONS=detect_leaks=0 ctest --output-on-failure -j$(JOBS) -E '^Cars/EveryLevelEveryCar\.'

# A Debian package of the installed layout: $(BUILD)/wrenchway_<version>_<arch>.deb
package: build
	cd $(BUILD) && cpack -G DEB

# Serves the sample publisher's documents and painted pictures on 127.0.0.1 for
# `make play ARGS="--config config/local-promo.toml"`. Ctrl-C stops it.
PROMO_PORT ?= 8642
promo-host: build
	@rm -rf $(BUILD)/promo-site && mkdir -p $(BUILD)/promo-site/pictures
	@cp content/promo/*.xml $(BUILD)/promo-site/
	@./$(BUILD)/promo_pictures $(BUILD)/promo-site/pictures
	@echo "Publisher host on http://127.0.0.1:$(PROMO_PORT)/ (Ctrl-C stops it)"
	@cd $(BUILD)/promo-site && python3 -m http.server $(PROMO_PORT) --bind 127.0.0.1

# The libFuzzer targets (fuzz/), each run for FUZZ_SECONDS (default 30).
fuzz: deps
	@JOBS=$(JOBS) bash scripts/fuzz.sh

bench: build
	@for b in $(BUILD)/*_bench; do echo "== $$b"; $$b; done

clean:
	rm -rf $(BUILD) build-asan build-fuzz
