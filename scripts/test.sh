#!/usr/bin/env bash
# Command 2: install what is missing, build, and run every test: the client's
# type check and unit tests, the C++ unit and integration tests, the service
# contract tests and the end-to-end tests (Chromium and the real host under
# Xvfb). Exits non-zero on any failure.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# Tests run against a build of their own whose API origin is a port that the
# run command's service does not use.
build="$root/build-test"
test_origin="http://127.0.0.1:5380"

set -e
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$build" -DVESMORO_BUILD_TESTS=ON \
  -DVESMORO_API_ORIGIN="$test_origin" -DVESMORO_SITE_ORIGIN="$test_origin" \
  -DVESMORO_SERVICE_WEB_HOST="127.0.0.1:5380"
set +e

failed=0
echo "== client: type check and unit tests"
(cd "$root/client" && npx tsc --noEmit -p . && npx vitest run) || failed=1

echo "== C++ tests, service contract tests and end-to-end tests"
(cd "$build" && ctest --output-on-failure --parallel "$(nproc)") || failed=1

exit $failed
