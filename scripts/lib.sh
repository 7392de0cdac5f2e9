# What the test scripts share and may source anywhere: no side effects beyond defining these.
# Sourced by tests/e2e/common.sh, and by the scripts here that test outside it.
#
# A script sets $fail_prefix to what starts its failure messages ("e2e: FAILED: ", say): other
# tooling reads them as they are.

# Ends the script with a message on stderr, after running the functions named in fail_hooks
# (a screenshot of the screen, say).
fail_hooks=()
fail() {
  local hook
  for hook in "${fail_hooks[@]}"; do "$hook" || true; done
  echo "$fail_prefix$*" >&2
  exit 1
}

# Polls `condition` every 0.1 s for up to `seconds`; false when it never held.
wait_for() {
  local seconds=$1; shift
  local tries=$((seconds * 10))
  while ((tries-- > 0)); do
    if "$@"; then return 0; fi
    sleep 0.1
  done
  return 1
}

# A runtime folder of the script's own, made at FOLDER (readable by the user alone, as the
# programs that keep their sockets there require) and exported as XDG_RUNTIME_DIR; $runtime
# names it.
private_runtime() {
  runtime=$1
  mkdir -m 700 "$runtime"
  export XDG_RUNTIME_DIR=$runtime
}
