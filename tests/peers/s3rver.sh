#!/usr/bin/env bash
# Starts or stops s3rver (npm, pinned in tests/peers/s3rver/package-lock.json),
# a stand-in S3 service, on a free 127.0.0.1 port with a throwaway data folder
# and two empty buckets, behind verify.js: s3rver reads the access key of a
# Signature Version 4 header but never recomputes the signature, so every
# request goes through that proxy first, which checks it with AWS's own
# signer and refuses a wrong one. The endpoint given out is the proxy's.
#
#   s3rver.sh start DIR   prints shell assignments (VELMORINE_S3_*) for the caller to eval
#   s3rver.sh stop DIR
#
# Credentials are s3rver's own fixed pair (S3RVER / S3RVER).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"

cmd=${1:?start|stop}
dir=${2:?data folder}
main="$here/s3rver/node_modules/s3rver/bin/s3rver.js"

case "$cmd" in
start)
  if [ ! -f "$main" ] || [ ! -d "$here/s3rver/node_modules/@smithy/signature-v4" ]; then
    (cd "$here/s3rver" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error >&2)
  fi
  rm -rf "$dir/s3rver"
  mkdir -p "$dir/s3rver/data"
  port=$(peer_free_port)
  inner_port=$(peer_free_port)
  # s3rver makes its continuation tokens with DES, which OpenSSL 3 keeps in
  # its legacy provider.
  nohup node --openssl-legacy-provider "$main" -d "$dir/s3rver/data" -a 127.0.0.1 -p "$inner_port" --silent --no-vhost-buckets \
    --configure-bucket velmorine-a --configure-bucket velmorine-b \
    > "$dir/s3rver/server.log" 2>&1 < /dev/null &
  echo $! > "$dir/s3rver/s3rver.pid"
  peer_wait_port "$inner_port"
  nohup node "$here/s3rver/verify.js" "$port" "$inner_port" S3RVER S3RVER \
    > "$dir/s3rver/verify.log" 2>&1 < /dev/null &
  echo $! > "$dir/s3rver/verify.pid"
  peer_wait_port "$port"
  echo "export VELMORINE_S3_ENDPOINT=http://127.0.0.1:$port"
  echo "export VELMORINE_S3_ACCESS_KEY=S3RVER"
  echo "export VELMORINE_S3_SECRET_KEY=S3RVER"
  echo "export VELMORINE_S3_REGION=us-east-1"
  echo "export VELMORINE_S3_BUCKET=velmorine-a"
  echo "export VELMORINE_S3_OTHER_BUCKET=velmorine-b"
  ;;
stop)
  for name in verify s3rver; do
    if [ -f "$dir/s3rver/$name.pid" ]; then
      pid=$(cat "$dir/s3rver/$name.pid")
      kill "$pid" 2>/dev/null || true
      for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
      rm -f "$dir/s3rver/$name.pid"
    fi
  done
  ;;
*) echo "s3rver.sh: unknown command $cmd" >&2; exit 2 ;;
esac
