# Front door: `make run` and `make test` do all the set-up on a fresh Debian machine.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
MAKEFLAGS += --no-print-directory

.PHONY: setup configure build build-app run test bench fuzz clean

setup:
	@scripts/setup.sh

configure: setup
	@echo "configure: $(BUILD_DIR)/"
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null

# The application alone, with the libraries it loads when first needed.
build-app: configure
	@echo "build: the application, $(JOBS) jobs at a time"
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target tavix

build: configure
	@echo "build: the application, every test and benchmark, $(JOBS) jobs at a time"
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: build-app
	@$(BUILD_DIR)/src/app/tavix

test: build
	@echo "test: every test, $(JOBS) at a time"
	@cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS) --timeout 600

bench: build
	@for b in $(BUILD_DIR)/bench/bench_*; do [ -x "$$b" ] && QT_QPA_PLATFORM=offscreen "$$b"; done; true

fuzz: setup
	@scripts/fuzz.sh

clean:
	@rm -rf $(BUILD_DIR)
