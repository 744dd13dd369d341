#!/bin/sh
# Libraries that the host loads at run time (the plug-in and what it needs)
# carry no thread-local storage. A dynamically loaded library's thread-local
# block is found through __tls_get_addr, whose size the address sanitizer's
# runtime of Debian's GCC 12 can misread from the bytes before a block
# malloc placed 16 bytes past a page, after which its leak check crashes at
# exit. A PT_TLS program header is what such storage leaves in the file.
set -eu
status=0
for library in "$@"; do
  if readelf -lW "$library" | grep -q '^ *TLS '; then
    echo "$library has thread-local storage (a PT_TLS segment)" >&2
    status=1
  fi
done
[ "$status" -eq 0 ] && echo "no thread-local storage in: $*"
exit "$status"
