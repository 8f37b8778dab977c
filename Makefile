# Two commands matter: `make play` and `make test` (see README.md).
BUILD_PLAY := build/play
BUILD_TEST := build/test
JOBS ?= $(shell nproc)

WEB_SITE := build/web

.PHONY: play test deps build-play build-test web web-deps build-web-test bench contact-sheet package screenshots clean

deps:
	./scripts/install-deps.sh

build-play: deps
	cmake -S . -B $(BUILD_PLAY) -G Ninja -DCMAKE_BUILD_TYPE=Release -DKP_SANITIZE=OFF
	cmake --build $(BUILD_PLAY) -j $(JOBS) --target kelpmoor-raid

play: build-play
	$(BUILD_PLAY)/kelpmoor-raid

build-test: deps
	cmake -S . -B $(BUILD_TEST) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKP_SANITIZE=ON -DKP_FUZZ=ON -DKP_BENCH=OFF -DKP_WERROR=ON
	cmake --build $(BUILD_TEST) -j $(JOBS)

# The game for the browser, into $(WEB_SITE) (served by the score service
# with --web): emscripten and the libraries it links are installed and
# built once (the libraries are cached in build/web-deps and rebuilt only
# when a version changes); the game's data comes from the desktop build.
web-deps:
	./scripts/web/install-tools.sh
	./scripts/web/build-deps.sh

web: build-play web-deps
	./scripts/web/build.sh $(BUILD_PLAY) $(WEB_SITE) -DKP_WERROR=OFF

# The same for the tests, with the test tree's data and warnings as errors.
build-web-test: build-test web-deps
	./scripts/web/build.sh $(BUILD_TEST) $(WEB_SITE) -DKP_WERROR=ON
	./scripts/web/install-test-tools.sh

# The fuzzers' figures (executions, coverage) are listed after ctest's
# summary, whose result line is then repeated so the run still ends with it.
test: build-test build-web-test
	cd $(BUILD_TEST) && rm -rf fuzz-summary ctest-output.log && status=0 && \
	  { ctest --output-on-failure -j $(JOBS) --output-log ctest-output.log || status=$$?; } && \
	  { cat fuzz-summary/*.txt 2>/dev/null || true; } && \
	  { grep -E '^[0-9]+% tests passed' ctest-output.log | tail -n 1 || true; } && exit $$status

bench: deps
	cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKP_SANITIZE=OFF
	cmake --build build/bench -j $(JOBS)
	for b in build/bench/kelpmoor-bench-*; do $$b; done
	bash bench/scores/run_bench.sh build/bench

# The Debian packages, the game's and the score service's, from the Release
# tree (each program's build makes all its package holds); the service's
# carries the browser build.
package: build-play web
	cmake -S . -B $(BUILD_PLAY) -DKP_WEB_BUILD_DIR=$(abspath $(WEB_SITE))
	cmake --build $(BUILD_PLAY) -j $(JOBS) --target kelpmoor-scores
	cd $(BUILD_PLAY) && cpack -G DEB
	@ls $(BUILD_PLAY)/*.deb

# The screenshots the AppStream metadata points to, taken by the headless game.
screenshots: build-play
	cmake --build $(BUILD_PLAY) -j $(JOBS) --target kp_screenshots
	@ls $(BUILD_PLAY)/dist/screenshots

contact-sheet: build-play
	cmake --build $(BUILD_PLAY) -j $(JOBS) --target kelpmoor-contact-sheet
	$(BUILD_PLAY)/kelpmoor-contact-sheet --data $(BUILD_PLAY) --out out/contact-sheet

clean:
	rm -rf build
