#!/usr/bin/env bash
# check_module_exports.sh LIBRARY EXPECTED
# A module library exports exactly what the host needs of it: the symbols listed in EXPECTED
# (demangled, one a line; '#' starts a comment). Not counted are the linker's markers and the
# host's singletons: a module that inlines their accessor holds their instance as a unique
# symbol, which the dynamic linker binds to the host's one instance.
set -euo pipefail
lib=$1
expected=$2

actual=$(nm -D --defined-only "$lib" | awk '
    $2 == "u" && $3 ~ /^_Z(GV)?ZN8ZOCOMMON11ZoSingletonIN[0-9]+TERN_/ { next }
    $3 ~ /^(__bss_start|_edata|_end|_init|_fini)$/ { next }
    { print $3 }' | c++filt | sort -u)
wanted=$(grep -v -e '^#' -e '^$' "$expected" | sort -u)

missing=$(comm -13 <(printf '%s\n' "$actual") <(printf '%s\n' "$wanted"))
unexpected=$(comm -23 <(printf '%s\n' "$actual") <(printf '%s\n' "$wanted"))
[ -n "$missing" ] && printf 'missing: %s\n' "$missing"
[ -n "$unexpected" ] && printf 'exported but not for the host: %s\n' "$unexpected"
if [ -n "$missing$unexpected" ]; then
    exit 1
fi
echo "$(basename "$lib") exports what the host needs, and nothing else"
