BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: deps configure build test demo bench screenshots pictures windows clean

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

# Without a display Qt can only fail on its platform plug-in: say so, and how to run it anyway.
demo: build
	@if [ "$$(uname -s)" = Linux ] && [ -z "$$DISPLAY$$WAYLAND_DISPLAY$$QT_QPA_PLATFORM" ]; then \
		echo "make demo: no display (neither DISPLAY nor WAYLAND_DISPLAY is set)." >&2; \
		echo "  Run it under a virtual display:   xvfb-run -a $(BUILD)/src/app/parlune --demo" >&2; \
		echo "  or without any window on screen:  QT_QPA_PLATFORM=offscreen $(BUILD)/src/app/parlune --demo" >&2; \
		exit 1; \
	fi
	@$(BUILD)/src/app/parlune --demo

screenshots: build
	@cd $(BUILD) && QT_QPA_PLATFORM=offscreen scripts/screenshots/parlune_screenshots screenshots

# The pictures the README shows, taken from the screenshots; committed.
PICTURES = window-vantro-fr.png window-dashboard-ar.png
pictures: screenshots
	@mkdir -p docs/pictures
	@for p in $(PICTURES); do cp $(BUILD)/screenshots/$$p docs/pictures/$$p && echo docs/pictures/$$p; done

bench: build
	@scripts/run-benches $(BUILD)

# The Windows program, cross-built with MinGW-w64 into build-windows/ and checked under Wine: tests, a
# start in French and Arabic, the ZIP and the installer (scripts/windows-build says what it does).
windows:
	@JOBS=$(JOBS) scripts/windows-build

clean:
	@rm -rf $(BUILD)
