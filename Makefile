# make run   builds the program and opens the bundled example netlist
# make test  builds everything and runs every test (unit, oracle, end-to-end, sanitizers, fuzzing)
BUILD ?= build
JOBS ?= $(shell nproc)
EXAMPLE ?= examples/butter5.net
# The end-to-end tests mostly wait on the program and the terminal, so they run more
# workers than processors.
E2E_JOBS ?= $(shell n=$$(( $$(nproc) * 2 )); [ $$n -gt 8 ] && n=8; echo $$n)

PREFIX ?= /usr/local

.PHONY: deps build run test unit e2e asan fuzz bench clean install

deps:
	@scripts/setup-deps.sh

build: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

# The program alone, without the tests and benchmarks.
program: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target kirvan

# The program, kirvan.1 and the examples under $(PREFIX) (bin/, share/man/man1/,
# share/doc/kirvan/examples/); DESTDIR stages them elsewhere, as packagers do.
install: program
	cmake --install $(BUILD) --prefix $(PREFIX)

run: program
	$(BUILD)/kirvan $(EXAMPLE)

unit: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

e2e: build
	KIRVAN_BIN=$(abspath $(BUILD))/kirvan /usr/bin/python3 -m pytest -q -p no:cacheprovider -n $(E2E_JOBS) tests/e2e; rc=$$?; [ $$rc -eq 0 ] || [ $$rc -eq 5 ]

# The unit and end-to-end tests again under AddressSanitizer (leaks included) and
# UndefinedBehaviorSanitizer.
asan: deps
	@cmake -S . -B $(BUILD)-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKIRVAN_SANITIZE=ON -DKIRVAN_BENCH=OFF >/dev/null
	@cmake --build $(BUILD)-asan -j $(JOBS)
	cd $(BUILD)-asan && ctest --output-on-failure -j $(JOBS)
	KIRVAN_BIN=$(abspath $(BUILD))-asan/kirvan /usr/bin/python3 -m pytest -q -p no:cacheprovider -n $(E2E_JOBS) tests/e2e

# Each libFuzzer target for FUZZ_SECONDS (60) from its corpus in fuzz/corpus/.
fuzz: deps
	@scripts/fuzz-ci.sh

test: unit e2e asan fuzz

bench: build
	$(BUILD)/kirvan_bench

clean:
	rm -rf $(BUILD)
