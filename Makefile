# Zarel: `make run` starts the app, `make test` runs every suite.
SHELL := /bin/bash
BUILD := build

.PHONY: all setup web host build run test test-host test-web test-browser test-s3 test-sync test-e2e bench fuzz clean

all: build

setup:
	@scripts/setup.sh

web: setup
	npm run build

host: web
	cmake -S host -B $(BUILD)/host -G Ninja -DZAREL_WEB_DIST=$(CURDIR)/$(BUILD)/web > /dev/null
	ninja -C $(BUILD)/host

build: host

run: build
	scripts/run.sh

test-host: build
	ctest --test-dir $(BUILD)/host --output-on-failure

test-web: build
	npm run test:unit

test-browser: build
	npm run test:browser

test-s3: build
	npm run test:s3

test-sync: build
	npm run test:sync

test-e2e: build
	npm run test:e2e

test: build
	ctest --test-dir $(BUILD)/host --output-on-failure
	npm run test:unit
	npm run test:browser
	npm run test:s3
	npm run test:sync
	npm run test:e2e

bench: build
	npx tsx bench/run.ts
	npx tsx bench/app.ts
	npx tsx bench/kdf.ts
	npx tsx bench/repository.ts
	npx tsx bench/s3.ts
	npx tsx bench/sync.ts
	npx tsx bench/syncModel.ts
	npx tsx bench/editor.ts
	npx tsx bench/blocks.ts
	npx tsx bench/markdown-fidelity.ts
	npx tsx bench/editor-tools.ts
	npx tsx bench/merge.ts
	npx tsx bench/workspace.ts
	npx tsx bench/workspace-recognition.ts
	npx tsx bench/vault-tool.ts

# libFuzzer targets for zarel-vault's readers, built with clang; not part of `make test`.
fuzz:
	scripts/setup.sh --fuzz
	cmake -S host/fuzz -B $(BUILD)/fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ > /dev/null
	ninja -C $(BUILD)/fuzz
	scripts/fuzz.sh $(BUILD)/fuzz

clean:
	rm -rf $(BUILD)
