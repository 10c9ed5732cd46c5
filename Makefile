# The two commands of the README: `make run` and `make test`. `make bench` runs the benchmarks,
# `make fuzz` each fuzz target for FUZZ_SECONDS, from its checked-in seeds (every <module>/.../fuzz/corpus/<target>/,
# however deep) and the working corpus it grows in build/fuzz/corpus/; each target's run time is reported.
JOBS ?= $(shell nproc)

# Compiler cache shared between clones: paths under the clone are hashed relative to it, so a fresh
# clone elsewhere (CI) reuses the objects of an earlier build.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1

.PHONY: deps run run-editor test bench fuzz build-default build-test clean
FUZZ_SECONDS ?= 60

deps:
	@bash scripts/install-deps.sh

build-default: deps
	@test -f build/default/CMakeCache.txt || cmake --preset default
	cmake --build --preset default -j $(JOBS)

build-test: deps
	@test -f build/test/CMakeCache.txt || cmake --preset test
	cmake --build --preset test -j $(JOBS)

run: build-default
	@bash scripts/run.sh build/default/bin

# The caption editor; PACKAGE=<file.cg> opens a caption package.
run-editor: build-default
	@bash scripts/run-editor.sh build/default/bin $(PACKAGE)

test: build-test
	cd build/test && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS) --timeout 300

bench: build-default
	@bash scripts/run-bench.sh build/default/bench

fuzz:
	@bash scripts/install-deps.sh --fuzz
	@test -f build/fuzz/CMakeCache.txt || cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)
	@bash scripts/run-fuzz.sh build/fuzz/fuzz $(FUZZ_SECONDS)

clean:
	rm -rf build
