#!/usr/bin/env bash
# Checks formatting and lint: clang-format on the C and C++ tree, clang-tidy on the core's and
# the program's compile databases, Prettier and ESLint on the page (ui/). Exits non-zero on
# any difference or finding.
#
#   scripts/lint.sh [FILE…]          every check, on the whole tree or on the files named
#   scripts/lint.sh --fix [FILE…]    applies clang-format and Prettier instead, nothing else
#   scripts/lint.sh --tidy-all       clang-tidy on every translation unit, not only changed ones
#
# clang-tidy reads build/test and build/asan (scripts/test.sh's program and core builds). On
# the whole tree it checks the units that differ from the commit in scripts/tidy-base, other
# than in formatting, or include a header that does (every unit takes over ten minutes on two
# cores); a clean --tidy-all records HEAD there. A named header has its includers checked.
# Checks named in scripts/lint-advisory report without failing a whole-tree run.
# QIRO_LINT_JOBS bounds the parallel runs (default: the number of cores).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

fix=false
tidy_all=false
files=()
for arg in "$@"; do
  case "$arg" in
    --fix) fix=true ;;
    --tidy-all) tidy_all=true ;;
    -h | --help) sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "lint.sh: unknown option $arg" >&2; exit 2 ;;
    *) files+=("$arg") ;;
  esac
done
jobs=${QIRO_LINT_JOBS:-$(nproc)}

# Other versions format and check differently; Debian 12's are version 14.
tool() {
  local name=$1 path
  path=$(command -v "$name-14" || command -v "$name" || true)
  if [ -z "$path" ] || ! "$path" --version | grep -q 'version 14\.'; then
    echo "lint.sh: needs $name 14 (Debian 12's; scripts/install-deps.sh --test installs it)" >&2
    exit 2
  fi
  tool_path=$path
}

whole=false
if [ ${#files[@]} -eq 0 ]; then
  whole=true
  mapfile -t files < <(git ls-files)
fi
pick() { printf '%s\n' "${files[@]}" | grep -E "$1" | while read -r f; do [ -f "$f" ] && echo "$f"; done || true; }
mapfile -t cxx_files < <(pick '\.(c|cc|cpp|h|hpp)$')
mapfile -t ui_format_files < <(pick '^ui/.*\.(ts|tsx|js|mjs|css|json)$')
mapfile -t ui_lint_files < <(pick '^ui/.*\.(ts|tsx|js|mjs)$')
# Paths inside ui/; the whole tree as ui/ itself, of which ui/.prettierignore leaves out the
# lockfile and what is built.
if $whole; then
  ui_format_args=(.)
  ui_lint_args=(.)
else
  mapfile -t ui_format_args < <(printf '%s\n' "${ui_format_files[@]}" | sed -n 's|^ui/||p')
  mapfile -t ui_lint_args < <(printf '%s\n' "${ui_lint_files[@]}" | sed -n 's|^ui/||p')
fi
ui_tools() {
  [ -x ui/node_modules/.bin/prettier ] && [ -x ui/node_modules/.bin/eslint ] || scripts/install-ui-deps.sh
}
mkdir -p build/lint

if $fix; then
  if [ ${#cxx_files[@]} -gt 0 ]; then
    tool clang-format
    printf '%s\n' "${cxx_files[@]}" | xargs -P "$jobs" -n 16 "$tool_path" -i --style=file
  fi
  if [ ${#ui_format_files[@]} -gt 0 ]; then
    ui_tools
    (cd ui && node_modules/.bin/prettier --write --log-level warn "${ui_format_args[@]}")
  fi
  # The whole tree is formatted: from now on a difference fails.
  if $whole && [ -f scripts/lint-advisory ]; then sed -i '/^format$/d' scripts/lint-advisory; fi
  exit 0
fi

failed=()
report() {
  local check=$1 status=$2
  if [ "$status" = skipped ]; then
    return
  elif [ "$status" -eq 0 ]; then
    echo "lint $check: clean"
  elif $whole && [ -f scripts/lint-advisory ] && grep -qx "$check" scripts/lint-advisory; then
    echo "lint $check: findings above, not failing yet (scripts/lint-advisory)"
  else
    echo "lint $check: FAILED"
    failed+=("$check")
  fi
}

# clang-format and Prettier: any difference from what they would write.
format_status=skipped
[ ${#cxx_files[@]} -gt 0 ] || [ ${#ui_format_files[@]} -gt 0 ] && format_status=0
if [ ${#cxx_files[@]} -gt 0 ]; then
  tool clang-format
  printf '%s\n' "${cxx_files[@]}" | xargs -P "$jobs" -I{} sh -c \
    '"$1" --style=file "$2" | cmp -s - "$2" || echo "$2: not formatted"' sh "$tool_path" {} |
    sort >build/lint/format
  if [ -s build/lint/format ]; then cat build/lint/format; format_status=1; fi
fi
if [ ${#ui_format_files[@]} -gt 0 ]; then
  ui_tools
  (cd ui && node_modules/.bin/prettier --list-different "${ui_format_args[@]}") >build/lint/prettier || true
  if [ -s build/lint/prettier ]; then sed 's|^|ui/|; s|$|: not formatted|' build/lint/prettier; format_status=1; fi
fi
report format "$format_status"

# ESLint on the page, with the page's types.
eslint_status=skipped
if [ ${#ui_lint_files[@]} -gt 0 ]; then
  eslint_status=0
  ui_tools
  (cd ui && node_modules/.bin/eslint --max-warnings 0 "${ui_lint_args[@]}") || eslint_status=1
fi
report eslint "$eslint_status"

# Every clang-tidy suppression names its checks and says why: NOLINT(check): reason.
nolint_status=skipped
if [ ${#cxx_files[@]} -gt 0 ]; then
  nolint_status=0
  grep -nE 'NOLINT' "${cxx_files[@]}" /dev/null |
    grep -vE 'NOLINT(NEXTLINE|BEGIN)?\([a-z0-9*.,-]+\): [^ ]|NOLINTEND\([a-z0-9*.,-]+\)' >build/lint/nolint || true
  if [ -s build/lint/nolint ]; then
    sed 's/$/  <- NOLINT without (check): reason/' build/lint/nolint
    nolint_status=1
  fi
fi
report nolint "$nolint_status"

# clang-tidy on the translation units of both builds, each once (with the program's flags
# where both compile it).
tidy_status=skipped
if [ ${#cxx_files[@]} -gt 0 ] || $tidy_all; then
  tidy_status=0
  tool clang-tidy
  tidy=$tool_path
  for dir in build/test build/asan; do
    if [ ! -f "$dir/compile_commands.json" ]; then
      echo "lint.sh: clang-tidy reads $dir/compile_commands.json; run scripts/test.sh (its core and program stages) first" >&2
      exit 2
    fi
  done
  base=""
  if $whole && ! $tidy_all && [ -f scripts/tidy-base ]; then
    base=$(sed -n '/^[0-9a-f]\{40\}$/p' scripts/tidy-base)
    git cat-file -e "$base^{commit}" 2>/dev/null || base=""
  fi
  if ! $whole; then
    changed=("${cxx_files[@]}")
  elif [ -n "$base" ] && ! $tidy_all; then
    # A file whose change is formatting only (the same text once both are formatted) is not
    # changed for clang-tidy; a changed .clang-tidy changes every unit.
    changed=()
    tool clang-format
    while read -r path; do
      if [ "$path" = .clang-tidy ]; then
        changed=(ALL)
        break
      fi
      if [[ "$path" =~ \.(c|cc|cpp|h|hpp)$ ]] && [ -f "$path" ] && git cat-file -e "$base:$path" 2>/dev/null &&
        cmp -s <(git show "$base:$path" | "$tool_path" --style=file --assume-filename="$path") \
          <("$tool_path" --style=file "$path"); then
        continue
      fi
      changed+=("$path")
    done < <(git diff --name-only "$base" --; git ls-files --others --exclude-standard)
    echo "lint tidy: the units changed since $(git rev-parse --short "$base") (scripts/tidy-base)"
  else
    changed=(ALL)
  fi
  # The units named or changed, and those including a changed header as the builds'
  # dependency records tell; a unit without a record is checked.
  python3 - "$root" "${changed[@]}" >build/lint/units <<'PY'
import json, os, subprocess, sys
root, changed = sys.argv[1], set(sys.argv[2:])
units = {}
for build in ("build/test", "build/asan"):
    with open(os.path.join(build, "compile_commands.json")) as f:
        for entry in json.load(f):
            path = os.path.relpath(os.path.join(entry["directory"], entry["file"]), root)
            units.setdefault(path, (build, entry))
with open("build/lint/compile_commands.json", "w") as f:
    json.dump([entry for _, entry in units.values()], f, indent=1)
deps = {}
if "ALL" not in changed:
    for build in ("build/test", "build/asan"):
        records = subprocess.run(["ninja", "-C", build, "-t", "deps"], capture_output=True, text=True).stdout
        target = None
        for line in records.splitlines():
            if line and not line.startswith(" "):
                target = deps.setdefault((build, line.split(":")[0]), set())
            elif target is not None and line.strip():
                target.add(os.path.relpath(os.path.normpath(os.path.join(root, build, line.strip())), root))
for path, (build, entry) in sorted(units.items()):
    words = entry["command"].split()
    included = deps.get((build, words[words.index("-o") + 1])) if "-o" in words else None
    if "ALL" in changed or path in changed or included is None or included & changed:
        print(path)
PY
  mapfile -t units <build/lint/units
  rm -rf build/lint/out && mkdir -p build/lint/out
  if [ ${#units[@]} -gt 0 ]; then
    printf '%s\n' "${units[@]}" | xargs -P "$jobs" -I{} sh -c \
      'out=build/lint/out/$(echo "$2" | tr / _); "$1" -p build/lint --quiet "$2" >"$out.txt" 2>"$out.err" || : >"$out.failed"' \
      sh "$tidy" {}
  fi
  # A header's finding comes from every unit including it: it is shown once.
  python3 - build/lint/out <<'PY' || tidy_status=1
import os, re, sys
out = sys.argv[1]
start = re.compile(r"^\S.*:\d+:\d+: (warning|error): ")
seen = set()
for name in sorted(n for n in os.listdir(out) if n.endswith(".txt")):
    path = os.path.join(out, name)
    blocks = []
    for line in open(path, errors="replace"):
        if start.match(line):
            blocks.append([line])
        elif blocks:
            blocks[-1].append(line)
    for block in blocks:
        if block[0] not in seen:
            seen.add(block[0])
            sys.stdout.write("".join(block))
    # clang-tidy stopped without a finding to show: what it said instead.
    if not blocks and os.path.exists(path[:-4] + ".failed"):
        seen.add(name)
        sys.stdout.write(open(path[:-4] + ".err", errors="replace").read())
if seen:
    print(f"{len(seen)} clang-tidy finding(s)")
sys.exit(1 if seen else 0)
PY
  echo "lint tidy: ${#units[@]} translation unit(s) checked"
  if [ "$tidy_status" -eq 0 ] && $whole && $tidy_all &&
    [ -z "$(git status --porcelain -- '*.c' '*.cc' '*.cpp' '*.h' '*.hpp' .clang-tidy)" ]; then
    { echo "# clang-tidy found nothing at this commit; scripts/lint.sh checks the units changed since."
      echo "# A clean scripts/lint.sh --tidy-all records HEAD here."
      git rev-parse HEAD; } >scripts/tidy-base
    echo "lint tidy: recorded $(git rev-parse --short HEAD) in scripts/tidy-base"
  fi
fi
report tidy "$tidy_status"

if [ ${#failed[@]} -gt 0 ]; then
  echo "lint: ${failed[*]} failed (scripts/lint.sh --fix applies the formatters)"
  exit 1
fi
