# Sourced by the scripts that configure and build: one rule for how many compilers run at
# once, and one way to keep a step's output back unless it fails.

# The Makefile's rule: as many as CMAKE_BUILD_PARALLEL_LEVEL says, else one per core.
# `cmake --build` reads the variable itself.
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc 2>/dev/null || echo 2)}

# Runs COMMAND... with its output held back. When it fails, that output is shown (Ninja prints
# the compiler's errors on stdout, not stderr) with a line naming the command, and the
# command's status is returned.
quietly() {
  local output status=0
  output=$("$@" 2>&1) || status=$?
  if [ "$status" -ne 0 ]; then
    printf '%s\n' "$output" >&2
    echo "${0##*/}: \`$*\` failed (status $status)" >&2
  fi
  return "$status"
}
