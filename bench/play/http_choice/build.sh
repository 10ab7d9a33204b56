#!/usr/bin/env bash
# Builds the two servers of the HTTP library comparison into FOLDER
# (default: build-http-choice in the top folder). Not part of the main
# build: libmicrohttpd is needed by this benchmark only
# (apt-get install libmicrohttpd-dev libboost-dev).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=${1:-$here/../../../build-http-choice}
mkdir -p "$out"
g++ -std=c++17 -O2 -Wall -Wextra -o "$out/beast_server" "$here/beast_server.cpp" -pthread
g++ -std=c++17 -O2 -Wall -Wextra -o "$out/mhd_server" "$here/mhd_server.cpp" $(pkg-config --cflags --libs libmicrohttpd)
echo "$out/beast_server $out/mhd_server"
