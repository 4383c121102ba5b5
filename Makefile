# Entry points: `make run` starts the converter, `make test` runs every test
# but the screenshot generators (`make screenshots`, pictures in build/screenshots).
# SANITIZE=address|thread builds into its own tree with that sanitizer.
SANITIZE ?=
BUILD_DIR := build$(if $(SANITIZE),-$(SANITIZE),)
CMAKE_FLAGS := -G Ninja -DTAVO_SANITIZE=$(SANITIZE)

.PHONY: all bootstrap configure build test screenshots run bench clean

all: build

bootstrap:
	@scripts/bootstrap

$(BUILD_DIR)/build.ninja: | bootstrap
	@cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS) >/dev/null

configure: bootstrap $(BUILD_DIR)/build.ninja

build: configure
	@cmake --build $(BUILD_DIR)

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j2 -LE screenshot

screenshots: build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j2 -L screenshot

run: build
	@scripts/run-gui $(BUILD_DIR)/src/tavo

bench: build
	@bench/run-all $(BUILD_DIR)

clean:
	rm -rf build build-address build-thread
