# The two commands: `make run` and `make test`. Both install what a fresh Debian 12 lacks first.
SHELL := /bin/bash
JOBS ?= 2
PACKAGES := cmake ninja-build g++ make pkg-config libgtest-dev libgmock-dev libvterm-dev clang faketime
BUILD := build
ASAN := build-asan
CMAKE_FLAGS := -G Ninja -DVELAIR_WERROR=ON

.PHONY: deps build build-asan run test bench fuzz clean

deps:
	@missing=""; for p in $(PACKAGES); do \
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

$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=RelWithDebInfo

$(ASAN)/build.ninja: | deps
	cmake -S . -B $(ASAN) $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=Debug -DVELAIR_SANITIZE=ON

build: deps $(BUILD)/build.ninja
	ninja -C $(BUILD) -j $(JOBS)

build-asan: deps $(ASAN)/build.ninja
	ninja -C $(ASAN) -j $(JOBS)

# The working folder holds PARM.OVL, LPT1.PRN and the default aircraft directory VLR/AIRCRAFT/.
run: build
	@mkdir -p run/VLR/AIRCRAFT
	cd run && ../$(BUILD)/velair-aircraft

test: build build-asan
	ASAN_OPTIONS=detect_leaks=1 ctest --test-dir $(ASAN) --output-on-failure -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

bench: build
	@for b in $(BUILD)/bench/bench_*; do echo "== $$b"; $$b || exit 1; done

clean:
	rm -rf $(BUILD) $(ASAN)
