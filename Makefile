# make demo: install, build, lay out the demo site and serve it (PORT=8080).
# make test: install, build and run every test (unit, CGI, browser, fuzz).
# make install: installs the site's programs, assets and tools under PREFIX
#   (default /usr/local), below DESTDIR when it is set (see README.md).
# make screenshots: pictures of the site's pages into docs/screenshots/.
# make test-scale: two web servers on one GlusterFS volume (installs the
#   GlusterFS packages, needs root and /dev/fuse; see README.md).
PORT ?= 8080
PREFIX ?= /usr/local

.PHONY: all deps build test test-scale demo install screenshots clean

all: build

deps:
	@scripts/install-deps.sh

build: deps
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
	cmake --build build

test: deps
	scripts/run-tests.sh

test-scale: build
	@scripts/install-scale-deps.sh
	ctest --test-dir build --output-on-failure -L scale

install: build
	DESTDIR="$(DESTDIR)" cmake --install build --prefix "$(PREFIX)"

screenshots: build
	scripts/screenshots.sh

demo: build
	scripts/demo.sh $(PORT)

clean:
	rm -rf build build-asan build-fuzz
