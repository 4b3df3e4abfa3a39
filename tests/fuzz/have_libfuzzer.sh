#!/bin/sh
# Succeeds when clang++ can build a libFuzzer target with the sanitizers.
command -v clang++ >/dev/null 2>&1 || exit 1
dir=$(mktemp -d "${TMPDIR:-/tmp}/velmoc-libfuzzer.XXXXXX") || exit 1
printf '%s\n' 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' \
  >"$dir/probe.cpp"
clang++ -fsanitize=fuzzer,address,undefined "$dir/probe.cpp" -o "$dir/probe" >/dev/null 2>&1
status=$?
rm -rf "$dir"
exit $status
