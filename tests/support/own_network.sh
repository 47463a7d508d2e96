#!/bin/sh
# own_network.sh <command...>: runs the command in a network namespace of its own with only the
# loopback up, where the machine allows it (root, or unprivileged namespaces), so that a suite
# needing a fixed port (the page is built to reach its service on port 3000) gets that port
# whatever other checkouts run here at the same time. X servers started inside listen on the
# abstract socket, which is the namespace's own too. Elsewhere the command runs as it is.
if unshare --net true 2>/dev/null; then
  exec unshare --net -- sh -c 'ip link set lo up 2>/dev/null || ifconfig lo up; exec "$@"' own-network "$@"
fi
exec "$@"
