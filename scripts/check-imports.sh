#!/usr/bin/env bash
# Fails when the program imports a DLL that does not ship with Windows.
set -euo pipefail
objdump=$1 exe=$2
# Not version.dll or uxtheme.dll, though Windows ships them: they are no KnownDLLs, so a static
# import of either is looked for beside the program before the entry can restrict the search.
allowed='^(kernel32|user32|gdi32|advapi32|shell32|comctl32|comdlg32|ole32|oleaut32|shlwapi|msvcrt|ntdll|api-ms-win-[a-z0-9-]+)\.dll$'
dlls=$("$objdump" -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
[ -n "$dlls" ] || { echo "no import table read from $exe" >&2; exit 1; }
bad=$(grep -Ev "$allowed" <<<"$dlls" || true)
echo "imports: $(echo $dlls)"
if [ -n "$bad" ]; then echo "not a DLL of Windows: $bad" >&2; exit 1; fi
