# Entry points. `make test` sets up a fresh Debian 12 machine (apt and npm packages), builds
# everything and runs every test; `make run` starts the program.
SHELL := /bin/bash
BUILD ?= build
WIN_BUILD ?= build-win
JOBS ?= $(shell nproc)
UI := apps/desktop/ui

.PHONY: test run deps configure build test-native test-windows test-ui bench format

test: deps
	$(MAKE) test-native
	$(MAKE) test-windows
	$(MAKE) test-ui

deps:
	scripts/install-deps.sh

configure:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARVELIN_WERROR=ON

build: configure
	cmake --build $(BUILD) -j$(JOBS)

test-native: build
	ctest --test-dir $(BUILD) -j$(JOBS) --output-on-failure --no-tests=error

# The engine libraries cross-built for Windows and tested under Wine.
test-windows:
	scripts/test-windows.sh $(WIN_BUILD)

test-ui:
	@if [ -f $(UI)/package.json ]; then \
	  cd $(UI) && npm ci --no-audit --no-fund && npm run ci; \
	else echo "no page yet"; fi

bench: deps build
	scripts/run-bench.sh $(BUILD)

run: deps
	@echo "The desktop program is not built yet: only its libraries and tests exist (see README)."

format:
	git ls-files '*.cpp' '*.hpp' | xargs clang-format -i
