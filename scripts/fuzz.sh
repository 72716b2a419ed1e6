#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a fixed time. Any sanitizer
# report stops a target and leaves its reproducer in build/fuzz/artifacts/<target>/.
# Usage: scripts/fuzz.sh [seconds per target, default 60] [target names…]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}; shift || true
scripts/install-deps.sh
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQIRO_FUZZ=ON -DQIRO_HOST=OFF -DQIRO_TESTS=OFF >/dev/null
cmake --build build/fuzz -j "$(nproc)"

# Each target's longest input: the real limit of what it reads.
declare -A max_len=(
  [csv]=5242880 [import]=5242880 [json_export]=5242880 [otpauth_link]=5242880
  [vault_document]=5242880 [sealed_vault]=5242880 [envelope]=8388608
  [migration_link]=131072 [qr_image]=15728640 [json_tree]=1048576 [encrypted_import]=5242880
)

# Large and deeply nested seeds are made here rather than kept in the repository.
generated=build/fuzz/seeds
repeat() {  # repeat TEXT BYTES: TEXT over and over, cut at BYTES
  local unit=$1 bytes=$2 chunk=$1
  while [ ${#chunk} -lt 65536 ]; do chunk=$chunk$chunk; done
  { while :; do printf '%s' "$chunk"; done 2>/dev/null | head -c "$bytes"; } || true
}
seed() {  # seed TARGET NAME: standard input becomes that target's seed
  mkdir -p "$generated/$1"
  cat >"$generated/$1/$2"
}
make_seeds() {
  local json
  for json in envelope import json_export vault_document sealed_vault json_tree; do
    repeat '[' 100000 | seed $json open_lists
    { repeat '[' 70000; repeat ']' 70000; } | seed $json nested_lists
    { repeat '{"a":' 50000; printf 1; repeat '}' 10000; } | seed $json nested_objects
  done
  repeat '[' "${max_len[envelope]}" | seed envelope open_lists_8mb
  { printf '{"version":1,"app":"auth","kdf":"PBKDF2-SHA256","iterations":600000,'
    printf '"salt":"AAECAwQFBgcICQoLDA0ODw==","iv":"AAECAwQFBgcICQoL","ciphertext":"'
    repeat 'A' 8000000; printf '"}'; } | seed envelope long_ciphertext
  repeat ',' "${max_len[csv]}" | seed csv commas
  { printf 'name,login_totp\n'; repeat $'Site,JBSWY3DPEHPK3PXP\n' 5000000; } | seed csv many_records
  cp "$generated/csv/many_records" "$generated/import/csv_many_records"
  { printf '['; repeat '{"secret":"JBSWY3DPEHPK3PXP"},' 5000000; printf '{}]'; } |
    seed json_export many_accounts
  cp "$generated/json_export/many_accounts" "$generated/import/json_many_accounts"
  repeat $'otpauth://totp/Site:me?secret=JBSWY3DPEHPK3PXP\n' 5000000 | seed import many_links
  local entry='{"id":"00000000-0000-4000-8000-%06d","issuer":"Issuer","account":"me",'
  entry+='"secret":"JBSWY3DPEHPK3PXP","type":"totp","algorithm":"SHA1","digits":6,'
  entry+='"period":30,"counter":0,"created":"2025-03-07T10:00:00.000Z","note":"",'
  entry+='"tags":["a"],"favorite":false,"deleted":false,"order":0,"used":0,"lastUsed":0}'
  { printf '{"version":1,"entries":['
    for i in $(seq 1 10000); do
      if [ "$i" -gt 1 ]; then printf ','; fi
      printf "$entry" "$i"
    done
    printf '],"prefs":{"theme":"light","hide":false,"compact":false,"sort":"issuer","autoLock":300}}'
  } | seed vault_document full_vault
  cp "$generated/vault_document/full_vault" "$generated/sealed_vault/full_vault"
}
[ -f "$generated/.made" ] || { make_seeds; touch "$generated/.made"; }

for f in build/fuzz/fuzz/fuzz_*; do
  name=${f##*/fuzz_}
  if [ $# -gt 0 ] && [[ ! " $* " == *" $name "* ]]; then continue; fi
  corpus=build/fuzz/corpus/$name; artifacts=build/fuzz/artifacts/$name/
  mkdir -p "$corpus" "$artifacts"
  seeds=()
  for dir in "fuzz/seeds/$name" "$generated/$name"; do [ -d "$dir" ] && seeds+=("$dir"); done
  echo "== $name ($seconds s, inputs up to ${max_len[$name]:-4096} bytes)"
  "$f" -max_total_time="$seconds" -max_len="${max_len[$name]:-4096}" -rss_limit_mb=4096 \
    -print_final_stats=1 -artifact_prefix="$artifacts" "$corpus" "${seeds[@]}"
done
