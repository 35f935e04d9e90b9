# One-step commands for a Debian 12 machine. Each installs what is missing first.
BUILD ?= build
JOBS ?= $(shell nproc)
WERROR := $(if $(CI),ON,OFF)

RUN_PKGS := g++ cmake make pkg-config libsdl2-dev libpng-dev libgif-dev
TEST_PKGS := $(RUN_PKGS) libgtest-dev libbenchmark-dev xvfb xauth xdotool x11-utils \
	openbox imagemagick tmux pngcheck gifsicle ffmpeg python3

.PHONY: run test bench build deps test-deps clean

run: deps build
	./$(BUILD)/torvex

test: test-deps
	cmake -S . -B $(BUILD) -DTORVEX_WERROR=$(WERROR)
	cmake --build $(BUILD) -j$(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

# Benchmarks need an optimised build of their own: each frame stage plain and fast, the
# whole frame, and torvex-record with no output, with GIF and with PNG.
bench: test-deps
	cmake -S . -B $(BUILD)-bench -DCMAKE_BUILD_TYPE=Release -DTORVEX_BENCH=ON \
		-DTORVEX_WERROR=$(WERROR)
	cmake --build $(BUILD)-bench -j$(JOBS)
	./$(BUILD)-bench/bench/frame_bench

build:
	cmake -S . -B $(BUILD) -DTORVEX_WERROR=$(WERROR)
	cmake --build $(BUILD) -j$(JOBS)

deps:
	@tools/install-deps.sh $(RUN_PKGS)

test-deps:
	@tools/install-deps.sh $(TEST_PKGS)

clean:
	rm -rf $(BUILD) $(BUILD)-bench
