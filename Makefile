# Convenience wrapper around the CMake presets. `make test` is the whole test suite from a fresh clone.
JOBS ?= $(shell nproc)

.PHONY: all deps build demo test test-asan check-makefiles fuzz fuzz-replay tidy cppcheck ci clean

all: build

deps:
	@./scripts/install-deps

build: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS)

# The main job: build, then a short walk through the sample catalogue with velk.
VELK := build/release/tools/velk
demo: build
	@echo; echo '$$ velk lines'; $(VELK) lines
	@echo; echo '$$ velk packages calvora 1'; $(VELK) packages calvora 1
	@echo; echo '$$ velk options calvora 1 plus --pick 0 --pick 5'; $(VELK) options calvora 1 plus --pick 0 --pick 5
	@echo; echo '$$ velk quote calvora 1 plus --pick 0 --pick 5 --term 36,48,60 --down 0,1000,2500'
	@$(VELK) quote calvora 1 plus --pick 0 --pick 5 --term 36,48,60 --down 0,1000,2500

test: build
	ctest --preset release -j $(JOBS)

test-asan: deps
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(JOBS)

# The second generator: the tools built with Unix Makefiles in build/makefiles.
check-makefiles: deps
	JOBS=$(JOBS) ./scripts/check-makefiles build/makefiles

fuzz: deps
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)

fuzz-replay: fuzz
	./scripts/fuzz-replay build/fuzz

tidy: deps
	cmake --preset tidy >/dev/null
	./scripts/run-tidy build/tidy

cppcheck: deps
	cppcheck --std=c++20 --language=c++ --enable=warning,performance,portability --error-exitcode=1 \
	  --inline-suppr --suppress=missingIncludeSystem -q -I include -I src src

ci: test test-asan check-makefiles fuzz-replay tidy cppcheck

clean:
	rm -rf build
