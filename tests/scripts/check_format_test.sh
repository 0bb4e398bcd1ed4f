#!/usr/bin/env bash
# scripts/check-format on scratch trees: a file as clang-format writes it passes, a planted
# misformatted one fails and is named, and files outside the C/C++ kinds are not read.
set -euo pipefail
SCRIPT="$(cd "$(dirname "$0")/../.." && pwd)/scripts/check-format"
STYLE="$(cd "$(dirname "$0")/../.." && pwd)/.clang-format"
SCRATCH="$(mktemp -d)"
trap 'rm -rf "$SCRATCH"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

tree="$SCRATCH/tree"
mkdir -p "$tree/src"
cp "$STYLE" "$tree/.clang-format"
printf 'int add(int a, int b)\n{\n    return a + b;\n}\n' >"$tree/src/good.cpp"
printf 'this is { not C++ at all\n' >"$tree/src/notes.txt"
out="$("$SCRIPT" "$tree" 2>&1)" || fail "a formatted tree failed: $out"

printf 'int  sub(int a,int b){return a-b;}\n' >"$tree/src/bad.h"
if out="$("$SCRIPT" "$tree" 2>&1)"; then fail "a misformatted file passed: $out"; fi
grep -q "src/bad.h" <<<"$out" || fail "the misformatted file is not named: $out"
grep -q "good.cpp" <<<"$out" && fail "the formatted file is named: $out"

clang-format -i --style=file "$tree/src/bad.h"
out="$("$SCRIPT" "$tree" 2>&1)" || fail "a file mended by clang-format still fails: $out"

# JOBS bounds the parallel checks (a shared machine): xargs is asked for that many processes.
mkdir -p "$SCRATCH/bin"
printf '#!/bin/sh\necho "$*" >>"%s"\nexec %s "$@"\n' "$SCRATCH/xargs.log" "$(command -v xargs)" >"$SCRATCH/bin/xargs"
chmod +x "$SCRATCH/bin/xargs"
JOBS=1 PATH="$SCRATCH/bin:$PATH" "$SCRIPT" "$tree" >/dev/null 2>&1 || fail "the JOBS=1 run failed"
grep -q -- "-P 1 " "$SCRATCH/xargs.log" || fail "JOBS=1 was not honoured: $(cat "$SCRATCH/xargs.log")"
echo "check-format behaves"
