BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: deps configure build test demo bench screenshots clean

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

demo: build
	@$(BUILD)/src/app/parlune --demo

screenshots: build
	@cd $(BUILD) && QT_QPA_PLATFORM=offscreen src/ui/parlune_screenshots screenshots

bench: build
	@scripts/run-benches $(BUILD)

clean:
	@rm -rf $(BUILD)
