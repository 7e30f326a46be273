#!/usr/bin/env bash
# The link of a door program linked whole (VELLOMAR_STATIC_DOORS): runs the link
# command it is given and passes on everything the linker says but two notices.
# The C library says of a static program that calls getaddrinfo or dlopen
# ("Using 'getaddrinfo' in statically linked applications requires at runtime
# the shared libraries ..."); for these programs both are known and accepted: a
# tcp: or listen: host is looked up by the built-in `files` and `dns` alone (see
# the top CMakeLists.txt), and dlopen is SQLite's loading of extensions, which
# the top list never asks for. So a build that says nothing else stays silent.
# The link's own status is the script's.
set -o pipefail
{ "$@" 2>&1 1>&3 3>&- | awk '
    # The linker names the function, then the notice: both go, anything else stays.
    /: in function .*:$/ { if (held != "") print held; held = $0; next }
    /warning: Using .(getaddrinfo|dlopen). in statically linked applications/ { held = ""; next }
    { if (held != "") { print held; held = "" } print }
    END { if (held != "") print held }' >&2; } 3>&1
