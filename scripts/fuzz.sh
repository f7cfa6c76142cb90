#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in their own build folder and runs each for a while
# (FUZZ_SECONDS, default 30), seeded with the fixtures and fuzz/seeds/, from a fixed random seed
# (FUZZ_SEED, default 1) so that a run can be repeated exactly. Any crash, leak, hang or sanitizer report
# fails the script.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${FUZZ_BUILD_DIR:-build-fuzz}
SECONDS_PER_TARGET=${FUZZ_SECONDS:-30}
# FUZZ_TARGETS picks some of them, e.g. FUZZ_TARGETS="fuzz_terminal_output" scripts/fuzz.sh
read -r -a TARGETS <<< "${FUZZ_TARGETS:-fuzz_keyed_archive fuzz_rtf_reader fuzz_link_preview_html fuzz_terminal_output fuzz_project_store}"

CC=clang CXX=clang++ cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVIX_FUZZ=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build "$BUILD" -j "$(nproc)" --target "${TARGETS[@]}" > "$BUILD/fuzz-build.log" 2>&1 || { cat "$BUILD/fuzz-build.log"; exit 1; }

for target in "${TARGETS[@]}"; do
  corpus="$BUILD/fuzz/corpus-$target"
  seeds="$BUILD/fuzz/seeds-$target"
  mkdir -p "$corpus" "$seeds"
  case "$target" in
    fuzz_keyed_archive) cp tests/fixtures/macos/*.archive tests/fixtures/macos/*.plist "$seeds"/ ;;
    fuzz_rtf_reader) cp tests/fixtures/macos/*.rtf "$seeds"/ ;;
    fuzz_terminal_output) cp tests/fixtures/terminal/*.txt "$seeds"/ ;;
    fuzz_project_store) cp tests/fixtures/store/* "$seeds"/ ;;
  esac
  # Seeds made here for shapes the fixtures lack (UTF-16 strings, RTF "\u" pairs, lone surrogates).
  if [ -d "fuzz/seeds/$target" ]; then cp "fuzz/seeds/$target"/* "$seeds"/; fi
  echo "fuzzing $target for ${SECONDS_PER_TARGET}s"
  (cd "$BUILD/fuzz" && QT_QPA_PLATFORM=offscreen "./$target" -max_total_time="$SECONDS_PER_TARGET" -seed="${FUZZ_SEED:-1}" \
      -timeout=10 -rss_limit_mb=2048 -max_len=16384 -print_final_stats=1 \
      "corpus-$target" "seeds-$target" > "$target.log" 2>&1) || { tail -n 60 "$BUILD/fuzz/$target.log"; echo "$target: finding"; exit 1; }
  grep -E "^stat::number_of_executed_units" "$BUILD/fuzz/$target.log" || true
done
