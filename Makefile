# Velumo front door. `make run` and `make test` do every set-up step they need.
SHELL := /bin/bash
JOBS ?= 2
CERTS := build/devcerts
OVERLAY := host/velumo.dev.conf.json
SERVICE_PORT := 8443
# Every build compiles through ccache (kept in the user's cache folder, so another checkout on
# the same machine, CI's clean clone among them, reuses the objects: paths are hashed relative
# to the checkout) and links with mold.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1
# Precompiled headers are cacheable only with these (see host/cmake/compile_time.cmake).
export CCACHE_SLOPPINESS := pch_defines,time_macros,include_file_mtime,include_file_ctime
CMAKE_TOOLS := -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache
CMAKE_DEV_FLAGS := $(CMAKE_TOOLS) -DVELUMO_CONF_OVERLAY=$(CURDIR)/$(OVERLAY) -DVELUMO_DEV_PUBKEY_FILE=$(CURDIR)/$(CERTS)/update.pub

.PHONY: all deps ui setup dev-setup dev-untrust app test-build run test check unit-test node-test page-test fuzz-build fuzz fuzz-run fuzz-smoke \
  asan-build asan-unit-test asan-test e2e-run e2e-suites e2e-plain e2e-road e2e-test plain-build bench demo package package-test clean \
  windows-deps windows-smoke windows-tools windows-build windows-unit-test
all: app

deps:
	@scripts/deps.sh

# The Windows build's toolchain (mingw-w64, Wine, NSIS), its libraries cross-built from Debian's
# source packages, the WebView2 SDK and a Wine prefix, kept in the user's cache folder
# (~/.cache/velumo/windows-<versions>, linked from build/windows/); a second run does nothing
# (scripts/windows/setup.sh). `make windows-smoke` proves them under Wine.
windows-deps:
	@scripts/windows/setup.sh
windows-smoke: windows-deps
	@scripts/windows/smoke.sh

# The Windows build (mingw-w64, build/windows/program): the unit tests and the backend's
# libraries, run under Wine by `make windows-unit-test`. Its build-time tools (the bundle
# packer, the icon generator) run here, so they come from a native build of their own.
WINDOWS_TOOLS := build/windows/tools
WINDOWS_BUILD := build/windows/program
windows-tools: | deps
	cmake -S host -B $(WINDOWS_TOOLS) -DVELUMO_BUILD_TESTS=OFF $(CMAKE_TOOLS) >/dev/null
	cmake --build $(WINDOWS_TOOLS) -j$(JOBS) --target velumo_bundle_gen velumo_icon_gen
windows-build: windows-deps windows-tools build/ui.stamp dev-setup
	cmake -S host -B $(WINDOWS_BUILD) -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/host/cmake/mingw-w64-x86_64.cmake \
	  -DVELUMO_BACKEND=windows -DVELUMO_TOOLS_DIR=$(CURDIR)/$(WINDOWS_TOOLS) $(CMAKE_DEV_FLAGS) >/dev/null
	cmake --build $(WINDOWS_BUILD) -j$(JOBS) --target velumo_unit_tests velumo_backend
windows-unit-test: windows-build
	@cd $(WINDOWS_BUILD) && ctest --output-on-failure -j$(JOBS) | tail -n 25; test $${PIPESTATUS[0]} -eq 0

node_modules/.package-lock.json: package.json package-lock.json | deps
	npm ci --no-audit --no-fund --loglevel=error

# The dev CA and certificates are checked at every run (cheap): a CA that ran out or that is
# not name-constrained is remade and trusted anew. `make dev-untrust` takes every Velumo
# dev CA out of the system trust store again.
dev-setup: | deps
	@bash devservice/setup.sh $(CERTS) >/dev/null
	@scripts/dev-trust.sh $(CERTS)/ca.crt
	@touch $(CERTS)/.ready

dev-untrust:
	@scripts/dev-untrust.sh

UI_SOURCES := index.html vite.config.js $(wildcard ui/*.js ui/*/*.js ui/*.css ui/*.svg) host/velumo.conf.json $(OVERLAY)
build/ui.stamp: node_modules/.package-lock.json $(UI_SOURCES)
	VELUMO_CONF_OVERLAY=$(OVERLAY) npm run --silent build
	mkdir -p build && touch $@
ui: build/ui.stamp

# The program as `make run` uses it (dev configuration, no remote control).
app: build/ui.stamp dev-setup
	cmake -S host -B build/app -DVELUMO_BUILD_TESTS=OFF $(CMAKE_DEV_FLAGS) >/dev/null
	cmake --build build/app -j$(JOBS) --target velumo

# The test build: unit tests and a program that WebDriver may drive.
test-build: build/ui.stamp dev-setup
	cmake -S host -B build/test -DVELUMO_AUTOMATION=ON $(CMAKE_DEV_FLAGS) >/dev/null
	cmake --build build/test -j$(JOBS)

run: app
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	  echo "make run: no display here; run \`make demo\` for screenshots of the program under a virtual display."; exit 1; fi
	@node devservice/server.mjs --config devservice/config.json --certs $(CERTS) --port $(SERVICE_PORT) --quiet & svc=$$!; \
	  trap 'kill $$svc 2>/dev/null' EXIT; \
	  echo "Dev service on https://localhost:$(SERVICE_PORT) — sign in as demo / velumo-demo"; \
	  build/app/velumo

unit-test: test-build
	cd build/test && ctest --output-on-failure -j$(JOBS)

node-test: test-build
	node --test --test-concurrency=1 devservice/test/*.test.mjs tests/ui/*.test.mjs $(wildcard tests/e2e/*.test.mjs)

# Everything `make test` and `make check` need before they build: packages, npm, the dev
# certificates, the page.
setup: build/ui.stamp dev-setup

# The page tests (headless Chromium, the built page) and the dev service's tests.
# PAGE_JOBS files at a time (each test serves the page on a port of its own).
PAGE_SUITES = devservice/test/*.test.mjs tests/ui/*.test.mjs
PAGE_JOBS ?= 1
page-test: build/ui.stamp
	node --test --test-concurrency=$(PAGE_JOBS) $(PAGE_SUITES)

# Every check, in timed phases with a table of phase and seconds at the end: see scripts/test.sh.
test:
	@scripts/test.sh

# The short loop: the unit tests, the page tests and the real-window suites that cover what
# changed since the last commit of the upstream branch (or the ones named: E2E="menus tray").
check:
	@scripts/check.sh $(E2E)

# Fuzzing: a clang build of the core library and the fuzz targets only (no GTK code).
# `make fuzz FUZZ_SECONDS=N` runs every target N seconds, two at a time, at low priority.
FUZZ_SECONDS ?= 60
FUZZ_JOBS ?= 2
fuzz-build: | deps
	CC=clang-16 CXX=clang++-16 cmake -S host -B build/fuzz -DVELUMO_FUZZ=ON -DVELUMO_BUILD_TESTS=OFF $(CMAKE_TOOLS) >/dev/null
	cmake --build build/fuzz -j$(JOBS) --target velumo_fuzz
fuzz: fuzz-build
	$(MAKE) --no-print-directory fuzz-run
fuzz-run:
	host/fuzz/run.sh build/fuzz $(FUZZ_SECONDS) $(FUZZ_JOBS)
# The smoke of `make test`: a fixed number of executions per target (host/fuzz/smoke_runs).
# Ten minutes at most each, a bound no target comes near (20 to 50 s alone): one that
# reaches it fails, having checked less.
fuzz-smoke:
	FUZZ_RUNS_FILE=$(CURDIR)/host/fuzz/smoke_runs host/fuzz/run.sh build/fuzz 600 $(FUZZ_JOBS)

# The test build again with AddressSanitizer + UndefinedBehaviorSanitizer. Unit tests run
# with LeakSanitizer (only third-party leaks suppressed); the end-to-end run has leak
# checking off (GTK keeps its objects at exit) and fails on any sanitizer report: ASan's
# go to $(SANITIZER_LOGS), UBSan's only to standard error, which the harness keeps there
# too. WebKit's own processes are not instrumented. Suppressions: host/sanitizers/.
# Unoptimised (-O0) but for the core library: the sanitizers find the same faults (the
# optimiser can only hide one) and the compile takes about 2.5 times less CPU than at -O1.
# The core (the bridge's message and JSON handling, which the hostile suites feed 64 MiB
# messages) stays at -O1 so that the program answers them as fast as before.
SANITIZE := -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer
SANITIZER_LOGS := $(CURDIR)/build/asan/sanitizer-logs
SUPPRESSIONS := $(CURDIR)/host/sanitizers
ASAN_UNIT_ENV := ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
  UBSAN_OPTIONS=print_stacktrace=1:suppressions=$(SUPPRESSIONS)/ubsan.supp \
  LSAN_OPTIONS=suppressions=$(SUPPRESSIONS)/lsan.supp:print_suppressions=0
ASAN_E2E_ENV := ASAN_OPTIONS=detect_leaks=0:log_path=$(SANITIZER_LOGS)/asan \
  UBSAN_OPTIONS=print_stacktrace=1:suppressions=$(SUPPRESSIONS)/ubsan.supp \
  VELUMO_E2E_LOGS=$(SANITIZER_LOGS) VELUMO_PROGRAM=$(CURDIR)/build/asan/velumo VELUMO_PLAIN_PROGRAM=$(CURDIR)/build/plain/velumo
# The real-window suites, longest first so that two lanes end together. The update road
# (deb-update) and the package test install or unpack the release package and start that
# plain program; "plain:<suite>" runs a suite on the plain program (E2E_PLAIN, below); every
# other suite drives the sanitizer build.
# The suites that read ASAN_OPTIONS hold some checks only on the program without the
# sanitizers (memory bounds: the sanitizer's quarantine and redzones would break them; under
# the sanitizers they print the figures). They run once more on the plain program: optimised
# as released, with the dev configuration, and WebDriver may drive it (build/plain).
E2E_PLAIN := $(addprefix plain:,$(shell grep -l ASAN_OPTIONS tests/e2e/*.test.mjs))
E2E_FIRST := tests/e2e/deb-update.test.mjs tests/e2e/bounds.test.mjs tests/e2e/hostile.test.mjs tests/e2e/faults.test.mjs \
  tests/e2e/update-server.test.mjs tests/e2e/load.test.mjs plain:tests/e2e/bounds.test.mjs tests/e2e/save.test.mjs
# "wayland:<suite>" runs a suite with the program on a Wayland compositor (weston) instead of X11.
E2E_WAYLAND := wayland:tests/e2e/pictures.test.mjs wayland:tests/e2e/session.test.mjs wayland:tests/e2e/save.test.mjs wayland:tests/e2e/desktop.test.mjs \
  wayland:tests/e2e/update.test.mjs wayland:tests/e2e/window-queries.test.mjs
E2E_SUITES := $(E2E_FIRST) $(filter-out $(E2E_FIRST),$(wildcard tests/e2e/*.test.mjs) $(E2E_PLAIN)) $(E2E_WAYLAND) \
  tests/package/package.test.mjs
ASAN_E2E ?= $(filter-out tests/e2e/deb-update.test.mjs tests/package/package.test.mjs plain:%,$(E2E_SUITES))

asan-build: build/ui.stamp dev-setup
	cmake -S host -B build/asan -DCMAKE_BUILD_TYPE=Debug -DVELUMO_AUTOMATION=ON $(CMAKE_DEV_FLAGS) \
	  "-DCMAKE_CXX_FLAGS=-O0 $(SANITIZE)" -DVELUMO_CORE_OPTIONS=-O1 "-DCMAKE_EXE_LINKER_FLAGS=$(SANITIZE)" >/dev/null
	ASAN_OPTIONS=detect_leaks=0 cmake --build build/asan -j$(JOBS)

asan-unit-test: asan-build
	@cd build/asan && $(ASAN_UNIT_ENV) ctest --output-on-failure -j$(JOBS) | tail -n 25; test $${PIPESTATUS[0]} -eq 0

# Real-window suites ($(SUITES)) on the sanitizer build (scripts/e2e.sh); any sanitizer report fails.
e2e-run:
	@rm -rf $(SANITIZER_LOGS) && mkdir -p $(SANITIZER_LOGS)
	@$(ASAN_E2E_ENV) scripts/e2e.sh $(SUITES); status=$$?; \
	if grep -l -E 'runtime error:|ERROR: (Address|Leak)Sanitizer' $(SANITIZER_LOGS)/* 2>/dev/null; then \
	  grep -h -A30 -E 'runtime error:|ERROR: (Address|Leak)Sanitizer' $(SANITIZER_LOGS)/*; \
	  echo "real-window suites: sanitizer reports above"; exit 1; fi; exit $$status

# Every real-window suite, the package test and the update road among them. The road goes
# first: it builds two packages, and by the time it ends the other lane is still in the
# suites that type nothing (bounds, hostile). `make e2e-road` runs the road alone.
E2E_ROAD := tests/e2e/deb-update.test.mjs
e2e-suites:
	@$(MAKE) --no-print-directory e2e-run SUITES="$(E2E_SUITES)"
e2e-road:
	@$(MAKE) --no-print-directory e2e-run SUITES="$(E2E_ROAD)"
e2e-test: asan-build plain-build package
	@$(MAKE) --no-print-directory e2e-suites

# The plain program of the "plain:" suites.
plain-build: build/ui.stamp dev-setup
	cmake -S host -B build/plain -DCMAKE_BUILD_TYPE=Release -DVELUMO_BUILD_TESTS=OFF -DVELUMO_AUTOMATION=ON $(CMAKE_DEV_FLAGS) >/dev/null
	cmake --build build/plain -j$(JOBS) --target velumo
e2e-plain:
	@$(MAKE) --no-print-directory e2e-run SUITES="$(E2E_PLAIN)"

# The sanitizer build's own road: its unit tests, then the suites that start it.
asan-test: asan-unit-test
	@$(MAKE) --no-print-directory e2e-run SUITES="$(ASAN_E2E)"

bench: test-build
	build/test/velumo_bench_assets
	build/test/velumo_bench_pictures
	node bench/bridge_bench.mjs
	bench/update_bench.sh build/test
	node bench/load_bench.mjs
	node bench/history_bench.mjs
	node bench/library_bench.mjs
	node bench/startup_bench.mjs 5

# The release program as users get it: production configuration (no dev overlay), no
# automation, its own UI build and build folder; packaged as a .deb by CPack.
RELEASE := build/release
RELEASE_DIST := $(RELEASE)/dist
$(RELEASE)/ui.stamp: node_modules/.package-lock.json $(UI_SOURCES)
	env -u VELUMO_CONF_OVERLAY npm run --silent build -- --outDir $(CURDIR)/$(RELEASE_DIST)
	touch $@

package: $(RELEASE)/ui.stamp | deps
	cmake -S host -B $(RELEASE) -DCMAKE_BUILD_TYPE=Release -DVELUMO_BUILD_TESTS=OFF -DVELUMO_AUTOMATION=OFF -DVELUMO_INSTALLER_KIND=deb $(CMAKE_TOOLS) \
	  -DVELUMO_CONF_OVERLAY= -DVELUMO_DEV_PUBKEY_FILE= -DVELUMO_DIST_DIR=$(CURDIR)/$(RELEASE_DIST) >/dev/null
	cmake --build $(RELEASE) -j$(JOBS)
	cd $(RELEASE) && cpack -G DEB >/dev/null
	@ls $(RELEASE)/velumo_*.deb

# Installs the package into a scratch root and starts it there under a virtual display.
package-test: package
	node --test tests/package/

# Screenshots of the program along the whole road, under a private virtual display;
# `make demo WAYLAND=1`: the program on a Wayland compositor (weston) there, in build/demo-wayland.
demo: test-build
	VELUMO_E2E_WAYLAND=$(if $(WAYLAND),1,0) node scripts/demo.mjs build/demo$(if $(WAYLAND),-wayland)

clean:
	rm -rf build dist
