# The two commands of the README. Each installs what is missing first.
BUILD ?= build
FILE ?=
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo
SANITIZE ?= address

.PHONY: setup build run test bench sanitize fuzz lint clean

setup:
	@bash scripts/setup

build: setup
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD)

run: build
	@bash scripts/run-program $(BUILD) "$(FILE)"

test: build
	@ctest --test-dir $(BUILD) --output-on-failure --timeout 900

bench: build
	@bash bench/run $(BUILD)

# The unit tests under ASan+UBSan (SANITIZE=address) or TSan (SANITIZE=thread),
# in a build folder of their own.
sanitize: setup
	@cmake -S . -B build-$(SANITIZE) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELNOR_SANITIZE=$(SANITIZE) >/dev/null
	@cmake --build build-$(SANITIZE)
	@ctest --test-dir build-$(SANITIZE) -L unit --output-on-failure

# The fuzz targets of tests/fuzz (clang, libFuzzer, ASan+UBSan) in build-fuzz,
# each for FUZZ_SECONDS from its own corpus.
FUZZ_SECONDS ?= 30
fuzz:
	@bash scripts/setup fuzz
	@cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang-19 -DCMAKE_CXX_COMPILER=clang++-19 -DVELNOR_FUZZ=ON >/dev/null
	@cmake --build build-fuzz --target fuzz_targets
	@bash tests/fuzz/run build-fuzz $(FUZZ_SECONDS)

# The formatter's and the linter's verdict on every tracked source; changes nothing.
lint:
	@bash scripts/setup lint
	@git ls-files '*.c' '*.cpp' '*.hpp' | xargs clang-format --dry-run --Werror
	@node_modules/.bin/eslint .

clean:
	rm -rf $(BUILD)
