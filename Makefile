# make demo: install, build, lay out the demo site and serve it (PORT=8080).
# make test: install, build and run every test (unit, CGI, browser, fuzz).
# make install: installs the site's programs, assets and tools under PREFIX
#   (default /usr/local), below DESTDIR when it is set (see README.md).
# make screenshots: pictures of the site's pages into docs/screenshots/.
PORT ?= 8080
PREFIX ?= /usr/local

.PHONY: all deps build test demo install screenshots clean

all: build

deps:
	@scripts/install-deps.sh

build: deps
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
	cmake --build build

test: deps
	scripts/run-tests.sh

install: build
	DESTDIR="$(DESTDIR)" cmake --install build --prefix "$(PREFIX)"

screenshots: build
	scripts/screenshots.sh

demo: build
	scripts/demo.sh $(PORT)

clean:
	rm -rf build build-asan build-fuzz
