# A thin wrapper over the CMake presets. `make run` and `make test` install what is missing.
.PHONY: all deps build run test bench package windows format clean

all: build

deps:
	@scripts/install-deps.sh test

# The program alone, with only what building and running it need.
build:
	@scripts/install-deps.sh run
	@cmake --preset run >/dev/null
	@cmake --build --preset run

# Starts the program; without a display it says so in one line and ends with a non-zero code.
run: build
	@exec build/run/src/ui/qt/vantorel

test: deps
	@scripts/test.sh

bench: deps
	@scripts/bench.sh

# The Debian package, build/package/vantorel_<version>_<arch>.deb.
package: deps
	@cmake --preset package >/dev/null
	@cmake --build --preset package
	@cpack --preset package

# The download for Windows users: build/windows-package/vantorel-<version>-win64.zip (vantorel.exe,
# statically linked) and vantorel-<version>-win64-setup.exe (its installer).
windows:
	@scripts/install-deps.sh windows
	@scripts/windows-package.sh

format:
	@git ls-files -co --exclude-standard -- '*.cpp' '*.h' | xargs -r clang-format-19 -i

clean:
	rm -rf build
