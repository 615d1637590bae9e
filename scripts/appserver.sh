# Sourced by the scripts that run the reference application server.
#
# start_appserver <appserver> <release-folder> <work-dir>
#   Writes <work-dir>/server.ini (127.0.0.1, a free port, the release, update
#   type 2), starts the server in the background with its output in
#   <work-dir>/server.out and server.log, and waits for the port it
#   announces. Sets server_pid and port; returns non-zero with the server's
#   log on standard error when it does not start.
start_appserver() {
    local appserver=$1 release=$2 work=$3
    cat > "$work/server.ini" << INI
[server]
listen=127.0.0.1
port=0
[release]
folder=$release
update_type_default=2
INI
    "$appserver" --config "$work/server.ini" > "$work/server.out" 2> "$work/server.log" &
    server_pid=$!
    for _ in $(seq 300); do
        grep -q '^PORT=' "$work/server.out" 2> /dev/null && break
        kill -0 "$server_pid" 2> /dev/null || break
        sleep 0.1
    done
    port=$(sed -n 's/^PORT=//p' "$work/server.out")
    [[ -n $port ]] || { echo "the reference server did not start" >&2; cat "$work/server.log" >&2; return 1; }
}
