#!/usr/bin/env bash
# Exits 0 when dist/ holds the pages of the sources as they are: it has
# connections.html and nothing `npm run build` reads is newer (the sources,
# the files the type check covers, the fuzzy matcher's sources, the page
# documents, the packages and the build settings); else exits 1. The
# application's build (app/assets) and web/run-tests.sh build the pages only
# then, so a test run after the build does not build them a second time.
web=$(cd "$(dirname "$0")/.." && pwd)
stamp="$web/dist/connections.html"
[ -f "$stamp" ] || exit 1
inputs=("$web/src" "$web/tests" "$web/../components/fuzzy-search" "$web/scripts/build-fuzzy-search.sh"
        "$web"/*.html "$web/package.json" "$web/package-lock.json" "$web"/vite.config.* "$web/tsconfig.json"
        "$web"/e2e/*-page)
[ -z "$(find "${inputs[@]}" -newer "$stamp" -type f 2>/dev/null | head -n 1)" ]
