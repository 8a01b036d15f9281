#!/usr/bin/env bash
# tools/deps.sh against the real dpkg database, with apt-get (and sudo)
# replaced by stand-ins that record their calls and answer as told.
#
#   bash tests/install/tst_deps.sh PATH/TO/tools/deps.sh
set -uo pipefail
deps=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir "$dir/bin"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# apt-get stand-in: logs its arguments; "install" answers with APT_INSTALL_EXIT
# and APT_INSTALL_MESSAGE, "update" succeeds.
cat >"$dir/bin/apt-get" <<'STANDIN'
#!/bin/sh
echo "apt-get $*" >>"$STANDIN_LOG"
for a in "$@"; do
  if [ "$a" = install ]; then
    [ -n "${APT_INSTALL_MESSAGE-}" ] && echo "$APT_INSTALL_MESSAGE" >&2
    exit "${APT_INSTALL_EXIT:-0}"
  fi
done
exit 0
STANDIN
printf '#!/bin/sh\nexec "$@"\n' >"$dir/bin/sudo"
chmod +x "$dir/bin/apt-get" "$dir/bin/sudo"
export STANDIN_LOG=$dir/calls
absent=velloran-no-such-package

# Runs deps_install with the given packages as the project's scripts run it
# (errexit and pipefail on); sets out, err, code and calls.
run_install() {
  : >"$STANDIN_LOG"
  code=0
  PATH="$dir/bin:$PATH" bash -c 'source "$0"; deps_install "$@"' "$deps" "$@" \
    >"$dir/out" 2>"$dir/err" || code=$?
  out=$(cat "$dir/out") err=$(cat "$dir/err") calls=$(cat "$STANDIN_LOG")
}

# deps_missing: an installed package is not listed; one dpkg never heard of
# is, and the answer is not an error that ends a script under pipefail.
missing=$(bash -c 'source "$0"; deps_missing bash "$1" dpkg' "$deps" "$absent") ||
  fail "deps_missing failed with a package that is not installed"
[ "$missing" = "$absent" ] || fail "deps_missing printed '$missing', expected '$absent'"

# Everything installed: says so and never calls apt-get.
run_install bash dpkg
[ "$code" -eq 0 ] || fail "all installed: exit $code ($err)"
[[ $out == *"all 2 packages are installed"* ]] || fail "all installed: said '$out'"
[ -z "$calls" ] || fail "all installed: apt-get was called: $calls"

# A missing package: apt-get is asked for just that one; its failure ends
# with its own exit status and message and a line of ours.
APT_INSTALL_EXIT=100 APT_INSTALL_MESSAGE="E: Unable to locate package $absent" run_install bash "$absent"
[ "$code" -eq 100 ] || fail "failed install: exit $code, expected 100"
[[ $out == *"installing 1 missing packages: $absent"* ]] || fail "failed install: said '$out'"
[[ $err == *"E: Unable to locate package $absent"* ]] || fail "failed install: apt's message lost: '$err'"
[[ $err == *"apt-get install failed with exit status 100"* ]] || fail "failed install: no line of ours: '$err'"
[[ $calls == *"install -y $absent" ]] || fail "failed install: apt-get called as '$calls'"
[[ $calls == *"apt-get -o DPkg::Lock::Timeout=600 update"* ]] || fail "failed install: no update before install"

# apt-get says it succeeded, yet the package is still not there: not a success.
run_install "$absent"
[ "$code" -ne 0 ] || fail "install that left the package missing reported success"
[[ $err == *"still not installed: $absent"* ]] || fail "unexplained missing package: '$err'"

# The script itself: --missing answers without installing, and a stray
# argument is refused.
PATH="$dir/bin:$PATH" bash "$deps" --missing >/dev/null || fail "deps.sh --missing failed"
code=0; bash "$deps" --bogus 2>/dev/null || code=$?
[ "$code" -eq 2 ] || fail "deps.sh --bogus exited $code, expected 2"

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "PASS: tools/deps.sh"
