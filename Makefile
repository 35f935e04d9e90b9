# One-step commands for a Debian 12 machine. Each installs what is missing first.
BUILD ?= build
JOBS ?= $(shell nproc)
WERROR := $(if $(CI),ON,OFF)

RUN_PKGS := g++ cmake make libsdl2-dev libx11-dev libxext-dev libncurses-dev libpng-dev \
	libgif-dev zlib1g-dev
DEB_PKGS := $(RUN_PKGS) dpkg-dev file
# The page: emscripten brings its own clang and binaryen, and prebuilt system libraries.
WEB_PKGS := emscripten
TEST_PKGS := $(DEB_PKGS) libgtest-dev libbenchmark-dev xvfb xauth xdotool x11-utils \
	openbox imagemagick tmux pngcheck gifsicle ffmpeg python3 groff-base desktop-file-utils time \
	clang libclang-rt-14-dev xscreensaver x11-xkb-utils $(WEB_PKGS) chromium python3-websocket \
	xterm mlterm kitty libsixel-bin libsixel-dev libgl1-mesa-dri fonts-dejavu-core pkg-config \
	openssh-server openssh-client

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

# The Debian package, a release build without the tests, in build-deb/. Install it with
#   apt-get install ./build-deb/torvex_*.deb
DEB_BUILD ?= build-deb
deb:
	@tools/install-deps.sh $(DEB_PKGS)
	cmake -S . -B $(DEB_BUILD) -DCMAKE_BUILD_TYPE=Release -DTORVEX_TESTS=OFF \
		-DTORVEX_WERROR=$(WERROR)
	cmake --build $(DEB_BUILD) -j$(JOBS)
	cd $(DEB_BUILD) && cpack -G DEB

# Benchmarks need an optimised build of their own: each frame stage plain and fast, the
# whole frame, and torvex-record with no output, with GIF and with PNG.
bench: test-deps
	cmake -S . -B $(BUILD)-bench -DCMAKE_BUILD_TYPE=Release -DTORVEX_BENCH=ON \
		-DTORVEX_WERROR=$(WERROR)
	cmake --build $(BUILD)-bench -j$(JOBS)
	./$(BUILD)-bench/bench/frame_bench

# The page, a static folder for any web server: index.html, its script and the wasm, and
# torvex.html, the whole page in one file that also runs from file://.
WEB_BUILD ?= build-web
web:
	@tools/install-deps.sh $(WEB_PKGS)
	TORVEX_WERROR=$(WERROR) JOBS=$(JOBS) hosts/web/build.sh $(WEB_BUILD)

build:
	cmake -S . -B $(BUILD) -DTORVEX_WERROR=$(WERROR)
	cmake --build $(BUILD) -j$(JOBS)

deps:
	@tools/install-deps.sh $(RUN_PKGS)

test-deps:
	@tools/install-deps.sh $(TEST_PKGS)

clean:
	rm -rf $(BUILD) $(BUILD)-bench $(SAN_BUILD) $(CLANG_BUILD) $(DEB_BUILD) $(WEB_BUILD)
