# The two commands: `make run` and `make test`. Both install what a fresh Debian 12 lacks first.
SHELL := /bin/bash
JOBS ?= 2
PACKAGES := cmake ninja-build g++ make pkg-config libgtest-dev libgmock-dev libvterm-dev clang libclang-rt-14-dev faketime \
            libcli11-dev nlohmann-json3-dev groff-base man-db tmux strace sqlite3 \
            libcups2-dev cups cups-daemon cups-client cups-filters poppler-utils ghostscript \
            g++-mingw-w64-x86-64-posix wine wine64
BUILD := build
WINDOWS := build-windows
ASAN := build-asan
FUZZ := build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_JOBS ?= 1
FUZZ_FORK := $(if $(filter-out 1,$(FUZZ_JOBS)),-fork=$(FUZZ_JOBS))
FUZZ_TARGETS := key_decoder items numbers store check import
SOAK_SECONDS ?= 300
CMAKE_FLAGS := -G Ninja -DVELAIR_WERROR=ON
PREFIX ?= /usr/local
VERSION := $(shell grep -m1 -o '^project.* VERSION [0-9.]*' CMakeLists.txt | sed 's/.* //')
DEB := build-deb
DEB_PACKAGES := debhelper dpkg-dev fakeroot lintian

.PHONY: deps build build-asan build-fuzz run test bench fuzz soak install deb deb-deps clean windows windows-zip \
        windows-test

# Installs the Debian packages of the list $(1) that are missing (as root), or names them.
define install_missing
	@missing=""; for p in $(1); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "installing:$$missing"; \
	    (apt-get install -y $$missing || (apt-get update && apt-get install -y $$missing)) >/dev/null; \
	  else \
	    echo "missing packages; run:  sudo apt-get install -y$$missing"; exit 1; \
	  fi; \
	fi
endef

deps:
	$(call install_missing,$(PACKAGES))

$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=RelWithDebInfo

$(ASAN)/build.ninja: | deps
	cmake -S . -B $(ASAN) $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=Debug -DVELAIR_SANITIZE=ON

build: deps $(BUILD)/build.ninja
	ninja -C $(BUILD) -j $(JOBS)

build-asan: deps $(ASAN)/build.ninja
	ninja -C $(ASAN) -j $(JOBS)

# The fuzz targets: clang with libFuzzer, the address and undefined-behaviour sanitizers; only the
# libraries the targets reach are built.
$(FUZZ)/build.ninja: | deps
	cmake -S . -B $(FUZZ) $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
	  -DVELAIR_FUZZ=ON -DVELAIR_TESTS=OFF

build-fuzz: deps $(FUZZ)/build.ninja
	ninja -C $(FUZZ) -j $(JOBS) fuzz_targets

# The working folder holds PARM.OVL, LPT1.PRN and the default aircraft directory VLR/AIRCRAFT/.
run: build
	@mkdir -p run/VLR/AIRCRAFT
	cd run && ../$(BUILD)/velair-aircraft

test: build build-asan build-fuzz
	ASAN_OPTIONS=detect_leaks=1 ctest --test-dir $(ASAN) --output-on-failure -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	ctest --test-dir $(FUZZ)/fuzz --output-on-failure -j $(JOBS)
	$(MAKE) --no-print-directory windows-test

# The Windows build: a static velair-aircraft.exe cross-built with mingw-w64 (cmake/mingw-w64.cmake).
$(WINDOWS)/build.ninja: | deps
	cmake -S . -B $(WINDOWS) $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
	  -DVELAIR_LINUX_PROGRAM=$(CURDIR)/$(BUILD)/velair-aircraft

windows: deps $(WINDOWS)/build.ninja
	ninja -C $(WINDOWS) -j $(JOBS) velair-aircraft

# The program with the Windows users' README and the manual page formatted for Windows (its register
# windows set: the parts of the page that differ between the systems), both plain ASCII text with
# CR LF, in one zip; nothing else is needed beside it.
windows-zip: windows
	rm -rf $(WINDOWS)/zip && mkdir -p $(WINDOWS)/zip/velair-aircraft-$(VERSION)
	cp $(WINDOWS)/velair-aircraft.exe $(WINDOWS)/zip/velair-aircraft-$(VERSION)/
	sed 's/$$/\r/' docs/README-windows.txt > $(WINDOWS)/zip/velair-aircraft-$(VERSION)/README.txt
	set -o pipefail; groff -man -ww -Tascii -P-cbou -rwindows=1 docs/velair-aircraft.1 | sed 's/$$/\r/' \
	  > $(WINDOWS)/zip/velair-aircraft-$(VERSION)/velair-aircraft.txt
	cd $(WINDOWS)/zip && cmake -E tar cf ../velair-aircraft-$(VERSION)-windows.zip --format=zip velair-aircraft-$(VERSION)
	@echo "zip: $(WINDOWS)/velair-aircraft-$(VERSION)-windows.zip"

# The Windows build's tests under wine, in a wine prefix of their own made in a temporary folder and
# removed afterwards (its wineserver stopped): the unit tests, the command line compared with the
# Linux build's, the full screen in tmux, the zip (made first) as a Windows user gets it. The
# prefix's server and wine's own processes are started first and kept for the whole run, their
# output in a log: started by a test, they would hold its output pipe open until the last wine
# program of the run had ended (the test seen to hang).
windows-test: build windows-zip
	ninja -C $(WINDOWS) -j $(JOBS)
	@wine_dir=$$(mktemp -d); trap 'tests/windows/wine-prefix stop "$$wine_dir"' EXIT; \
	  tests/windows/wine-prefix start "$$wine_dir" && \
	  WINEPREFIX="$$wine_dir/prefix" WINEDEBUG=-all wineserver -p && \
	  WINEPREFIX="$$wine_dir/prefix" tests/windows/wine-run wineboot < /dev/null > "$$wine_dir/session.log" 2>&1 && \
	  WINEPREFIX="$$wine_dir/prefix" ctest --test-dir $(WINDOWS) --output-on-failure -j $(JOBS)

# Each fuzz target for FUZZ_SECONDS, on FUZZ_JOBS processes (libFuzzer's fork mode when more than
# one, sharing one corpus). A target's corpus grows in build-fuzz/runs/<target>/corpus from run to
# run; the committed seeds are read, never changed. A crash input stays there as crash-*. Each
# target prints its executions (all processes together) and its corpus size.
fuzz: build-fuzz
	@failed=""; for t in $(FUZZ_TARGETS); do \
	  dir=$(CURDIR)/$(FUZZ)/runs/$$t; mkdir -p $$dir/corpus; \
	  echo "== fuzz_$$t: $(FUZZ_SECONDS) s on $(FUZZ_JOBS) process(es)"; \
	  if (cd $$dir && $(CURDIR)/$(FUZZ)/fuzz/fuzz_$$t $(FUZZ_FORK) -max_total_time=$(FUZZ_SECONDS) -timeout=10 \
	        -rss_limit_mb=2048 -print_final_stats=1 corpus $(CURDIR)/fuzz/corpus/$$t > log 2>&1); then \
	    runs=$$(grep -E '^Done [0-9]+ runs' $$dir/log | tail -1 | cut -d' ' -f2); \
	    [ -n "$$runs" ] || runs=$$(grep -E '^#[0-9]+: ' $$dir/log | tail -1 | cut -d: -f1 | tr -d '#'); \
	    echo "   executions: $$runs   corpus: $$(ls $$dir/corpus | wc -l) inputs"; \
	  else \
	    grep -E -A30 'ERROR|invariant broken|SUMMARY' $$dir/log | head -60; \
	    echo "   FAILED: input and log in $$dir"; failed="$$failed $$t"; \
	  fi; \
	done; \
	if [ -n "$$failed" ]; then echo "fuzz targets failed:$$failed"; exit 1; fi

# The soak: the program in a terminal emulator under SOAK_SECONDS of weighted random keys, its data
# files checked after every save and delete. SOAK_SEED=n replays the run a failure names. `make test`
# runs a short one through ctest.
soak: build
	SOAK_SECONDS=$(SOAK_SECONDS) SOAK_SEED=$(SOAK_SEED) $(BUILD)/tests/soak/soak_tests --gtest_filter='Soak.*'

bench: build
	@for b in $(BUILD)/bench/bench_*; do echo "== $$b"; $$b || exit 1; done

# The program and its manual page under PREFIX, inside DESTDIR when it is given (for packagers).
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

deb-deps:
	$(call install_missing,$(DEB_PACKAGES))

# A Debian package of the program and its manual page, built by debhelper from a copy of the sources
# in $(DEB)/ (so the build leaves nothing in the tree) and checked by lintian; the .deb, the source
# package and lintian's report stay in $(DEB)/.
deb: deps deb-deps
	@changelog=$$(dpkg-parsechangelog -S Version); if [ "$$changelog" != "$(VERSION)" ]; then \
	  echo "debian/changelog is at $$changelog, the project at $(VERSION)"; exit 1; fi
	rm -rf $(DEB)
	mkdir -p $(DEB)/velair-aircraft-$(VERSION)
	tar -c --exclude=./.git --exclude='./build*' --exclude=./run --exclude=./compile_commands.json . | \
	  tar -x -C $(DEB)/velair-aircraft-$(VERSION)
	cd $(DEB)/velair-aircraft-$(VERSION) && dpkg-buildpackage -us -uc -j$(JOBS) > ../build.log 2>&1 || \
	  { tail -40 ../build.log; echo "dpkg-buildpackage failed: $(DEB)/build.log"; exit 1; }
	set -o pipefail; lintian --fail-on error --tag-display-limit 0 $(DEB)/velair-aircraft_$(VERSION)_*.changes | tee $(DEB)/lintian.log
	@echo "package: $(DEB)/velair-aircraft_$(VERSION)_$$(dpkg-architecture -qDEB_HOST_ARCH).deb"

clean:
	rm -rf $(BUILD) $(ASAN) $(FUZZ) $(DEB) $(WINDOWS)

# The whole crash-state exploration: every operation that changes the data base, every disk state a
# power cut may leave at each point (a seeded sample of CRASH_LIMIT where there are more; CRASH_SEED=n
# replays one), each written to real files, checked, repaired and compared with what was saved.
# `make test` runs a short sample through ctest.
CRASH_LIMIT ?= 2000
CRASH_SCALE ?= 128
.PHONY: crash
crash: build
	$(BUILD)/tests/crash/crash_explorer --limit $(CRASH_LIMIT) --scale $(CRASH_SCALE) --jobs $(JOBS) \
	  $(if $(CRASH_SEED),--seed $(CRASH_SEED))
