# make demo: install, build, lay out the demo site and serve it (PORT=8080).
# make test: install, build and run every test (unit, CGI, browser, fuzz).
PORT ?= 8080

.PHONY: all deps build test demo clean

all: build

deps:
	@scripts/install-deps.sh

build: deps
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
	cmake --build build

test: deps
	scripts/run-tests.sh

demo: build
	scripts/demo.sh $(PORT)

clean:
	rm -rf build build-asan build-fuzz
