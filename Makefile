# The two everyday commands: `make run` and `make test`.
BUILD_DIR := build
# The folder `make run` keeps its bus files in, beside the sources and ignored by git.
RUN_DIR := run
WERROR ?= OFF
JOBS ?= $(shell nproc)
# What the desk alone needs, all that `make run` installs; then what the tests, the fuzzer and the
# benchmarks add, and what building and checking the Debian package adds.
RUN_PACKAGES := g++ cmake ninja-build pkg-config libncurses-dev libinih-dev libcups2-dev libpq-dev
TEST_PACKAGES := libgtest-dev libvterm-dev groff-base man-db valgrind libbenchmark-dev clang strace \
	libclang-rt-dev locales cups cups-daemon cups-client postgresql
DEBIAN_PACKAGES := $(RUN_PACKAGES) libgtest-dev libvterm-dev groff-base man-db debhelper \
	dpkg-dev lintian
FORMAT_PACKAGES := clang-format
# Read when used, as dpkg-dev may be installed only by `make package` itself.
PACKAGE_FILE = $(abspath ..)/taquilla_$(shell dpkg-parsechangelog -S Version)_$(shell \
	dpkg-architecture -qDEB_HOST_ARCH).deb

.PHONY: run test build configure deps run-deps package-deps format-deps asan clang tidy clean \
	package package-test bench format-check

# Only the desk is built, so a first run on a new machine installs and compiles no more than it.
run: run-deps
	@cmake --preset default -DTAQUILLA_WERROR=$(WERROR) >/dev/null
	cmake --build $(BUILD_DIR) --target taquilla
	mkdir -p $(RUN_DIR)
	cd $(RUN_DIR) && ../$(BUILD_DIR)/taquilla

test: build
	ctest --preset default -j $(JOBS)

build: configure
	cmake --build $(BUILD_DIR)

# Configured every time with the WERROR asked for, so one CI run's -Werror does not stay in the
# cache for the next plain `make test`; cmake does nothing when nothing changed.
configure: deps
	@cmake --preset default -DTAQUILLA_WERROR=$(WERROR) -DTAQUILLA_TESTS=ON \
		-DTAQUILLA_TOOLS=ON >/dev/null

asan: deps
	cmake --preset asan -DTAQUILLA_WERROR=$(WERROR)
	cmake --build --preset asan
	ctest --preset asan -j $(JOBS)

# The .deb for a counter machine, built the Debian way; it lands beside the tree, as
# dpkg-buildpackage puts it.
package: package-deps
	dpkg-buildpackage -us -uc -b
	@echo "The package is $(PACKAGE_FILE)"

# Builds the package in a scratch copy, lints it and, as root, installs it, sells as two clerks
# of the group and purges it again; slow, so not part of `make test`.
package-test: configure package-deps
	ctest --test-dir $(BUILD_DIR) -L '^package$$' --output-on-failure

# The same tree built and tested with clang, which must build it too.
clang: deps
	cmake --preset clang -DTAQUILLA_WERROR=$(WERROR)
	cmake --build --preset clang
	ctest --preset clang -j $(JOBS)

# Every tracked C++ source and header against .clang-format; fails naming each file laid out
# otherwise, and changes none.
format-check: format-deps
	git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror

# clang-tidy over every target of ours, with the checks of .clang-tidy; not part of CI.
tidy: deps
	cmake --preset tidy -DTAQUILLA_WERROR=$(WERROR)
	cmake --build --preset tidy

run-deps:
	@./tools/install-deps $(RUN_PACKAGES)

deps:
	@./tools/install-deps $(RUN_PACKAGES) $(TEST_PACKAGES)

package-deps:
	@./tools/install-deps $(DEBIAN_PACKAGES)

format-deps:
	@./tools/install-deps $(FORMAT_PACKAGES)

clean:
	rm -rf $(BUILD_DIR) build-asan build-clang build-tidy build-fuzz

# A day at the desk counted and timed, then Google Benchmark: figures, not tests.
bench: build
	cmake --build $(BUILD_DIR) --target bench
