# Entry points. `make test` sets up a fresh Debian 12 machine (apt and npm packages), builds
# everything and runs every test; `make run` builds the program and starts it.
SHELL := /bin/bash
BUILD ?= build
WIN_BUILD ?= build-win
SAN_BUILD ?= build-asan
JOBS ?= $(shell nproc)
UI := apps/desktop/ui
E2E := tests/e2e

.PHONY: test run deps configure build test-native test-sanitize test-windows test-ui test-e2e bench format

test: deps
	$(MAKE) test-native
	$(MAKE) test-sanitize
	$(MAKE) test-windows
	$(MAKE) test-ui
	$(MAKE) test-e2e

deps:
	scripts/install-deps.sh

configure:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARVELIN_WERROR=ON

build: configure
	cmake --build $(BUILD) -j$(JOBS)

test-native: build
	ctest --test-dir $(BUILD) -j$(JOBS) --output-on-failure --no-tests=error

# The Qt-free libraries and their tests once more, under AddressSanitizer and
# UndefinedBehaviorSanitizer: a finding fails the test, a finding in a program a test started
# fails the run. Unoptimised: instrumented, -O2 takes about four times as long to compile, and
# the tests spend their time waiting for 7-Zip more than computing.
test-sanitize:
	cmake -S . -B $(SAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUARVELIN_WERROR=ON \
	  -DQUARVELIN_SANITIZE=ON
	cmake --build $(SAN_BUILD) -j$(JOBS)
	ctest --test-dir $(SAN_BUILD) -j$(JOBS) --output-on-failure --no-tests=error

# The engine libraries cross-built for Windows and tested under Wine.
test-windows:
	scripts/test-windows.sh $(WIN_BUILD)

# The page's packages are installed by the build (npm ci when the lock file changes).
test-ui: configure
	cmake --build $(BUILD) --target quarvelin_page
	cd $(UI) && npm run ci

# The real program on a virtual display, driven from outside.
test-e2e: build
	cd $(E2E) && npm ci --no-audit --no-fund && \
	  QUARVELIN_PROGRAM=$(CURDIR)/$(BUILD)/apps/desktop/quarvelin npm test

bench: deps build
	scripts/run-bench.sh $(BUILD)

run: deps
	BUILD=$(BUILD) scripts/run.sh

format:
	git ls-files '*.cpp' '*.hpp' | xargs clang-format -i
