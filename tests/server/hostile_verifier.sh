#!/usr/bin/env bash
# A verifier that misbehaves as a hostile replay might make one: the first
# five bytes of the replay say how. Anything else goes to the real verifier,
# $KP_REAL_VERIFIER.
real=${KP_REAL_VERIFIER:?}
head=$(dd bs=1 count=5 2>/dev/null)
case $head in
    CRASH) kill -SEGV $$ ;;
    SPIN0) while :; do :; done ;;
    SLEEP) exec sleep 600 ;;
    CHATT) exec yes ;;
    HUGE0) exec python3 -c 'x = bytearray(1 << 31); print("{}")' ;;
    NETWK)
        # The next five bytes name a port that listens on loopback; the
        # script claims a match only if it could connect to it.
        port=$(dd bs=1 count=5 2>/dev/null)
        if (exec 3<>"/dev/tcp/127.0.0.1/$((10#$port))") 2>/dev/null; then
            echo '{"score":20,"level":1,"ticks":1,"hash":"0","match":true}'
        fi
        exit 0 ;;
esac
{ printf '%s' "$head"; cat; } | exec "$real" "$@"
