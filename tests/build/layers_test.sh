#!/usr/bin/env bash
# The layer check passes on the tree and fails on each include that crosses a layer upwards,
# planted into a copy of the sources.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
"$root/scripts/check-layers" "$root"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
plant() {  # plant FILE LINE: the check must fail on a copy with LINE added to FILE
    rm -rf "$work/tree"
    mkdir "$work/tree"
    cp -r "$root/src" "$work/tree/"
    echo "$2" >>"$work/tree/$1"
    if "$root/scripts/check-layers" "$work/tree" 2>/dev/null; then
        echo "FAIL: '$2' in $1 passed the layer check" >&2
        exit 1
    fi
}
plant src/core/fs/file_error.cpp '#include "qt/fields.h"'
plant src/core/book/record_book.h '#include "ui/app/main_window.h"'
plant src/core/password/keyfile.cpp '#include <QString>'
plant src/core/records/record_file.h '#include <QtCore/QByteArray>'
plant src/qt/codepage.cpp '#include "ui/app/about.h"'
plant src/qt/fields.h '#include "core/fs/safe_file.h"'
plant src/qt/codepage.h '#include "core/password/secret.h"'
plant src/ui/keywindows/generator_window.h '#include "ui/app/main_window.h"'
echo "layers: the check holds and catches every planted include"
