# The two everyday commands: `make run` and `make test`.
BUILD_DIR := build
DESK_DIR := desk
WERROR ?= OFF
JOBS ?= $(shell nproc)
PACKAGES := g++ cmake ninja-build pkg-config libncurses-dev libgtest-dev libvterm-dev groff-base \
	valgrind libbenchmark-dev clang libclang-rt-dev locales

.PHONY: run test build configure deps asan clang clean package bench

run: build
	mkdir -p $(DESK_DIR)
	cd $(DESK_DIR) && ../$(BUILD_DIR)/taquilla

test: build
	ctest --preset default -j $(JOBS)

build: configure
	cmake --build $(BUILD_DIR)

configure: deps
	@if [ ! -f $(BUILD_DIR)/build.ninja ] || [ -n "$(filter ON,$(WERROR))" ]; then \
		cmake --preset default -DTAQUILLA_WERROR=$(WERROR); \
	fi

asan: deps
	cmake --preset asan -DTAQUILLA_WERROR=$(WERROR)
	cmake --build --preset asan
	ctest --preset asan -j $(JOBS)

# The .deb for a counter machine; dpkg-shlibdeps (dpkg-dev) works out its Depends.
package: build
	@./tools/install-deps dpkg-dev
	cd $(BUILD_DIR) && cpack -G DEB

# The same tree built and tested with clang, which must build it too.
clang: deps
	cmake -S . -B build-clang -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DTAQUILLA_WERROR=$(WERROR)
	cmake --build build-clang
	ctest --test-dir build-clang --output-on-failure -j $(JOBS)

deps:
	@./tools/install-deps $(PACKAGES)

clean:
	rm -rf $(BUILD_DIR) build-asan build-clang build-fuzz

# A day at the desk counted and timed, then Google Benchmark: figures, not tests.
bench: build
	cmake --build $(BUILD_DIR) --target bench
