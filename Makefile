# Two commands on a fresh machine: `make run` and `make test`.
JOBS ?= $(shell nproc)
BUILD_DEBUG   := build-debug
BUILD_RELEASE := build-release
BUILD_FUZZ    := build-fuzz
BUILD_MEMCHECK := build-memcheck
BUILD_KERNELS := build-kernels

.PHONY: deps build run test test-kernels memcheck bench cpu fuzz install package clean

deps:
	@scripts/install-deps

$(BUILD_RELEASE)/build.ninja:
	cmake -S . -B $(BUILD_RELEASE) -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTRA_TESTS=OFF -DKESTRA_BENCH=ON

build: deps $(BUILD_RELEASE)/build.ninja
	cmake --build $(BUILD_RELEASE) -j $(JOBS) --target kestra4

run: build
	$(BUILD_RELEASE)/kestra4 Demo

# The suite's build is compiled by Clang: under the sanitizers it compiles this
# code in little more than half the time GCC takes. The program users run is
# built by GCC (`make build`).
$(BUILD_DEBUG)/build.ninja:
	cmake -S . -B $(BUILD_DEBUG) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKESTRA_SANITIZE=ON -DKESTRA_TESTS=ON \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++

test: deps $(BUILD_DEBUG)/build.ninja
	cmake --build $(BUILD_DEBUG) -j $(JOBS)
	scripts/run-tests $(BUILD_DEBUG) $(JOBS)

# The suites of the vector kernels on the code users run (GCC, optimised,
# no sanitizers) at every vector level this processor has (see
# KESTRA_KERNEL_SUITES in CMakeLists.txt): the compiler and its optimiser
# build the forms that users' processors choose.
KERNEL_TESTS := test_platform test_waveforms test_measurements test_acquisition test_display test_instrument
$(BUILD_KERNELS)/build.ninja:
	cmake -S . -B $(BUILD_KERNELS) -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTRA_SANITIZE=OFF -DKESTRA_TESTS=ON

test-kernels: deps $(BUILD_KERNELS)/build.ninja
	cmake --build $(BUILD_KERNELS) -j $(JOBS) --target $(KERNEL_TESTS)
	scripts/run-tests $(BUILD_KERNELS) $(JOBS) -R '^simd_'

# The tests that drive the started window, under valgrind memcheck: fails on
# any invalid read or write or use of freed memory, also inside Qt's own code,
# which the sanitizers of `make test` do not see. A build without them.
$(BUILD_MEMCHECK)/build.ninja:
	cmake -S . -B $(BUILD_MEMCHECK) -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTRA_SANITIZE=OFF -DKESTRA_TESTS=ON

memcheck: deps $(BUILD_MEMCHECK)/build.ninja
	cmake --build $(BUILD_MEMCHECK) -j $(JOBS) --target test_shell
	scripts/memcheck $(BUILD_MEMCHECK)

bench: deps $(BUILD_RELEASE)/build.ninja
	cmake --build $(BUILD_RELEASE) -j $(JOBS) --target kestra_bench
	$(BUILD_RELEASE)/kestra_bench --benchmark_out=$(BUILD_RELEASE)/bench.json --benchmark_out_format=json

# Share of a core and screens drawn per second of the release program on the
# demo, 10 s while acquiring and 10 s while stopped.
cpu: build
	scripts/cpu-usage $(BUILD_RELEASE) 10

# The release build installed under PREFIX (DESTDIR is honoured for staging).
PREFIX ?= /usr/local
install: build
	cmake --install $(BUILD_RELEASE) --prefix $(PREFIX)

# The Debian package of the release build, in build-release/.
package: build
	cd $(BUILD_RELEASE) && cpack -G DEB

$(BUILD_FUZZ)/build.ninja:
	CC=clang CXX=clang++ cmake -S . -B $(BUILD_FUZZ) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRA_TESTS=OFF -DKESTRA_FUZZ=ON

fuzz: deps $(BUILD_FUZZ)/build.ninja
	cmake --build $(BUILD_FUZZ) -j $(JOBS)

clean:
	rm -rf $(BUILD_DEBUG) $(BUILD_RELEASE) $(BUILD_FUZZ) $(BUILD_MEMCHECK) $(BUILD_KERNELS)
