#!/usr/bin/env bash
# The test users and group (scrivlock-alice, scrivlock-bob, scrivlock-staff), which
# the tests make as they need them (tests/support/TestUsers.cpp), last only as long
# as a run of the suite. "hold" notes that this run of CTest may make and use them;
# "release" drops the note and, when no other run on the machine still holds them,
# removes them, so that the suite leaves the machine as it found it. Runs are told
# apart by their CTest process (its id and start time), so that one killed midway
# holds nothing once it is gone.
# Usage: TestUsers.sh hold|release
set -euo pipefail

# Only root makes them.
[ "$(id -u)" -eq 0 ] || exit 0

holders=/run/scrivlock-test-users
lock=$holders.lock

# started PID: the process's start time, empty when it is gone.
started() {
    local stat
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 0
    # The fields after the command's name, which may hold blanks and brackets.
    read -r -a fields <<<"${stat##*) }"
    echo "${fields[19]}"
}

# Waits for the lock; a lock file that the last release removed meanwhile is taken again.
while :; do
    exec 9>>"$lock"
    flock 9
    [ "$(stat -L -c %d:%i /proc/self/fd/9)" != "$(stat -c %d:%i "$lock" 2>/dev/null)" ] || break
done

run=$PPID-$(started "$PPID")
case ${1:-} in
hold)
    mkdir -p "$holders"
    touch "$holders/$run"
    ;;
release)
    rm -f "$holders/$run"
    for holder in "$holders"/*; do
        [ -e "$holder" ] || continue
        name=${holder##*/}
        [ "$(started "${name%%-*}")" = "${name#*-}" ] || rm -f "$holder"
    done
    if [ -z "$(ls -A "$holders" 2>/dev/null)" ]; then
        # A process of theirs belongs to a run that holds nothing (a test started by hand).
        for user in scrivlock-alice scrivlock-bob; do
            if getent passwd "$user" >/dev/null && pgrep -u "$user" >/dev/null; then
                echo "$user still runs a program, so the test users stay: $(pgrep -a -u "$user" | head -n 3)"
                exit 0
            fi
        done
        for user in scrivlock-alice scrivlock-bob; do
            if getent passwd "$user" >/dev/null; then
                userdel "$user" || { echo "FAIL: userdel $user" >&2; exit 1; }
            fi
        done
        if getent group scrivlock-staff >/dev/null; then
            groupdel scrivlock-staff || { echo "FAIL: groupdel scrivlock-staff" >&2; exit 1; }
        fi
        rm -rf "$holders" "$lock"
    fi
    ;;
*)
    echo "Usage: $0 hold|release" >&2
    exit 2
    ;;
esac
