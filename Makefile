# The two commands of the README. Everything else is CMake (presets "host" and "efi").
JOBS ?= $(shell nproc)
SIM_ARGS ?=

.PHONY: run test deps host efi fuzz benchmark clean

deps:
	@scripts/install-deps.sh

host: deps
	cmake --preset host >/dev/null
	cmake --build --preset host -j $(JOBS)

efi: deps
	cmake --preset efi >/dev/null
	cmake --build --preset efi -j $(JOBS)

fuzz: deps
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz -j $(JOBS)

# Every benchmark (Google Benchmark executables, *_benchmark) in the optimised build without
# sanitizers, one after the other so that they do not disturb each other's figures.
benchmark: deps
	cmake --preset benchmark >/dev/null
	cmake --build --preset benchmark -j $(JOBS)
	@set -e; for b in $$(find build/benchmark -type f -name '*_benchmark' -perm -u+x | sort); do \
	  echo "== $$b"; $$b $(BENCH_ARGS); done

# Build and start the board simulator (a window when a display is there, headless otherwise).
run: host
	build/host/tools/boardsim/boardsim $(SIM_ARGS)

# Build both builds and run every test.
test: host efi fuzz
	ctest --preset host
	ctest --preset efi
	ctest --preset fuzz

clean:
	rm -rf build
