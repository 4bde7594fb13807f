# The two everyday commands: `make run` and `make test`.
BUILD_DIR := build
DESK_DIR := desk
WERROR ?= OFF
JOBS ?= $(shell nproc)
PACKAGES := g++ cmake ninja-build pkg-config libncurses-dev libgtest-dev libvterm-dev groff-base \
	valgrind libbenchmark-dev clang libclang-rt-dev locales

.PHONY: run test build configure deps asan clang tidy clean package bench

run: build
	mkdir -p $(DESK_DIR)
	cd $(DESK_DIR) && ../$(BUILD_DIR)/taquilla

test: build
	ctest --preset default -j $(JOBS)

build: configure
	cmake --build $(BUILD_DIR)

# Configured every time with the WERROR asked for, so one CI run's -Werror does not stay in the
# cache for the next plain `make test`; cmake does nothing when nothing changed.
configure: deps
	@cmake --preset default -DTAQUILLA_WERROR=$(WERROR) >/dev/null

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
	cmake --preset clang -DTAQUILLA_WERROR=$(WERROR)
	cmake --build --preset clang
	ctest --preset clang -j $(JOBS)

# clang-tidy over every target of ours, with the checks of .clang-tidy; not part of CI.
tidy: deps
	cmake --preset tidy -DTAQUILLA_WERROR=$(WERROR)
	cmake --build --preset tidy

deps:
	@./tools/install-deps $(PACKAGES)

clean:
	rm -rf $(BUILD_DIR) build-asan build-clang build-tidy build-fuzz

# A day at the desk counted and timed, then Google Benchmark: figures, not tests.
bench: build
	cmake --build $(BUILD_DIR) --target bench
