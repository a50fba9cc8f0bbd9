# The environment every test run shares (sourced by test.sh and test-long.sh from the source folder).
# The allocator keeps what it frees instead of handing it back to the system every few seconds:
# the GUI tests spent about a tenth of their time in the kernel faulting those pages in again. What
# the sanitizer checks is the same.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:allocator_release_to_os_interval_ms=-1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
# GTK and fontconfig keep caches for the life of the process; their one-time allocations are not ours.
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$PWD/scripts/lsan.supp:print_suppressions=0}"
# CI runs as root; the script tests run scripts all the same.
export VANTELO_ALLOW_ROOT_SCRIPTS=1
