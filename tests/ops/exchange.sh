# Sourced, not run: the game's exchange with the score service, made with
# curl. The caller defines `fail` and `fetch` (curl with its own options).

# score_exchange BASE NAME SCORE: the availability check, then a submission
# with its one-time token, which must be answered 200. Leaves the
# submission's query in `inf` and its token in `exchange_token`.
score_exchange() {
    local base=$1 name=$2 score=$3 reply token data status
    reply=$(fetch "$base/cgi/version.pl?version&prg=KelpmoorRaid") || fail "availability check through $base"
    [[ $reply =~ ^OK\|kelpmoor-scores\|1\|600\|([^|]+)\|$ ]] || fail "availability through $base answered: $reply"
    token=${BASH_REMATCH[1]}
    exchange_token=$token
    # The game's base-32 text is RFC 4648's alphabet and bits when the data
    # is a multiple of 5 bytes long, which the game's "0" padding makes it.
    data="type=0|name=$name|score=$score|key=K|p=$token|add=NL|z="
    while ((${#data} % 5)); do data+=0; done
    inf=$(printf '%s' "$data" | base32 -w0 | tr -d '=')
    status=$(fetch -o /dev/null -w '%{http_code}' "$base/cgi/version.pl?hs&prg=KelpmoorRaid&inf=$inf")
    [[ $status == 200 ]] || fail "submission through $base: HTTP $status"
}
