# One-step commands for a Debian 12 machine. Each installs what is missing first.
BUILD ?= build
JOBS ?= $(shell nproc)
WERROR := $(if $(CI),ON,OFF)

RUN_PKGS := g++ cmake make libsdl2-dev libx11-dev libxext-dev libwayland-dev libxkbcommon-dev \
	libncurses-dev libpng-dev libgif-dev zlib1g-dev libwebp-dev pkg-config
DEB_PKGS := $(RUN_PKGS) dpkg-dev debhelper
# The page: emscripten brings its own clang and binaryen, and prebuilt system libraries.
WEB_PKGS := emscripten
TEST_PKGS := $(DEB_PKGS) libgtest-dev libbenchmark-dev xvfb xauth xdotool x11-utils \
	openbox imagemagick tmux pngcheck gifsicle ffmpeg python3 groff-base desktop-file-utils time \
	lintian appstream clang-format \
	clang libclang-rt-14-dev xscreensaver x11-xkb-utils $(WEB_PKGS) chromium python3-websocket \
	xterm mlterm kitty libsixel-bin libsixel-dev libgl1-mesa-dri fonts-dejavu-core \
	sway grim wtype webp openssh-server openssh-client

.PHONY: run test test-sanitized test-clang format-check deb bench build deps test-deps web clean

# The tests again, built with AddressSanitizer and UndefinedBehaviorSanitizer. A finding
# exits 86, a status no test expects of the programs, so it fails the test that ran it.
SAN_BUILD ?= build-san
SAN_ENV := ASAN_OPTIONS=exitcode=86:detect_leaks=1:check_initialization_order=1 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 \
	UBSAN_OPTIONS=exitcode=86:print_stacktrace=1

run: deps build
	./$(BUILD)/torvex

test: test-deps format-check
	cmake -S . -B $(BUILD) -DTORVEX_WERROR=$(WERROR)
	cmake --build $(BUILD) -j$(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)
	$(MAKE) --no-print-directory test-sanitized
	$(MAKE) --no-print-directory test-clang

test-sanitized: test-deps
	cmake -S . -B $(SAN_BUILD) -DTORVEX_WERROR=$(WERROR) -DTORVEX_SANITIZE=address,undefined
	cmake --build $(SAN_BUILD) -j$(JOBS)
	cd $(SAN_BUILD) && $(SAN_ENV) ctest --output-on-failure -j$(JOBS) -LE not-sanitized

# The same sources built by Clang, warnings as errors, and the tests that take seconds.
CLANG_BUILD ?= build-clang
test-clang: test-deps
	cmake -S . -B $(CLANG_BUILD) -DCMAKE_CXX_COMPILER=clang++ -DTORVEX_WERROR=ON
	cmake --build $(CLANG_BUILD) -j$(JOBS)
	cd $(CLANG_BUILD) && ctest --output-on-failure -j$(JOBS) -LE slow

# The C++ sources against .clang-format: lists every line a reformat would change.
format-check:
	@tools/install-deps.sh clang-format
	git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror

# The Debian package, built by dpkg-buildpackage from debian/ in a copy of the source
# (the files git tracks or would track), so that the tree stays clean and the package
# lands in build-deb/. Install it with
#   apt-get install ./build-deb/torvex_*.deb
DEB_BUILD ?= build-deb
deb:
	@tools/install-deps.sh $(DEB_PKGS)
	rm -rf $(DEB_BUILD)
	mkdir -p $(DEB_BUILD)/torvex
	git ls-files -z --cached --others --exclude-standard | \
		tar -c --null -T - -f - | tar -x -C $(DEB_BUILD)/torvex -f -
	cd $(DEB_BUILD)/torvex && DEB_BUILD_OPTIONS=parallel=$(JOBS) dpkg-buildpackage -us -uc

# Benchmarks need optimised builds of their own, GCC's and Clang's: each frame stage
# plain and fast, the whole frame, and torvex-record with no output, with GIF and with
# PNG, from both, and the two torvex-records by turns; then, from GCC's, the terminal's
# and the window's shares of a refresh, the terminal's encoders, and the page's stages
# and CPU in headless Chromium. First the CPU they run on. The native benchmarks run on
# one CPU, BENCH_CPU, so that GCC's and Clang's see the same one (on a shared machine,
# pick a quiet one), but for the recorder's GIF and PNG.
BENCH_CPU ?= 1
PINNED := taskset -c $(BENCH_CPU)
bench: test-deps
	cmake -S . -B $(BUILD)-bench -DCMAKE_BUILD_TYPE=Release -DTORVEX_BENCH=ON -DBUILD_TESTING=OFF \
		-DTORVEX_WERROR=$(WERROR)
	cmake --build $(BUILD)-bench -j$(JOBS)
	cmake -S . -B $(BUILD)-bench-clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Release \
		-DTORVEX_BENCH=ON -DBUILD_TESTING=OFF -DTORVEX_WERROR=$(WERROR)
	cmake --build $(BUILD)-bench-clang -j$(JOBS) --target frame_bench
	@grep -m3 -E '^(cpu family|model|model name)\s' /proc/cpuinfo
	@grep -c '^processor' /proc/cpuinfo | sed 's/$$/ processors/'
	@grep -m1 '^flags' /proc/cpuinfo | grep -o -w -E 'avx2|avx512(f|bw|vl|vbmi)' | tr '\n' ' '; echo
	@echo "== GCC $$(g++ -dumpfullversion), and Clang's torvex-record beside it"
	$(PINNED) $(BUILD)-bench/bench/frame_bench --benchmark_filter=-/gif\|/png \
		--other-record=$(BUILD)-bench-clang/torvex-record
	@echo "== Clang $$(clang++ -dumpversion)"
	$(PINNED) $(BUILD)-bench-clang/bench/frame_bench --benchmark_filter=-/gif\|/png
	@echo "== GCC's torvex-record with GIF and PNG, on every CPU (the GIF's encoders are threads)"
	$(BUILD)-bench/bench/frame_bench --benchmark_filter=/gif\|/png
	$(PINNED) $(BUILD)-bench/bench/terminal_bench
	$(PINNED) $(BUILD)-bench/bench/encoders_bench
	if [ -x $(BUILD)-bench/bench/window_bench ]; then $(PINNED) $(BUILD)-bench/bench/window_bench; fi
	bench/web_bench.py $(BUILD)-bench/web

# The page, a static folder for any web server: index.html, its script and the wasm, and
# torvex.html, the whole page in one file that also runs from file://.
# Its CMake tree, apart from the site, is build-web-tree/.
WEB_BUILD ?= build-web
web:
	@tools/install-deps.sh $(WEB_PKGS)
	emcmake cmake -S . -B $(WEB_BUILD)-tree -DTORVEX_WERROR=$(WERROR) \
		-DTORVEX_WEB_SITE_DIR=$(abspath $(WEB_BUILD))
	cmake --build $(WEB_BUILD)-tree -j$(JOBS)

build:
	cmake -S . -B $(BUILD) -DTORVEX_WERROR=$(WERROR)
	cmake --build $(BUILD) -j$(JOBS)

deps:
	@tools/install-deps.sh $(RUN_PKGS)

test-deps:
	@tools/install-deps.sh $(TEST_PKGS)

clean:
	rm -rf $(BUILD) $(BUILD)-bench $(BUILD)-bench-clang $(SAN_BUILD) $(CLANG_BUILD) $(DEB_BUILD) $(WEB_BUILD) $(WEB_BUILD)-tree
