#!/usr/bin/env bash
# The folders form layers, top to bottom: app, play, pipeline, profile,
# compiler, definitions, source, format, base. A file may include only its
# own folder and the folders below it.
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
layers=(app play pipeline profile compiler definitions source format base)
failed=0
for i in "${!layers[@]}"; do
    folder=${layers[$i]}
    above=("${layers[@]:0:$i}")
    for higher in "${above[@]}"; do
        hits=$(grep -n "#include \"$higher/" "$root/$folder"/*.h "$root/$folder"/*.cpp 2>/dev/null)
        if [ -n "$hits" ]; then
            echo "$folder/ includes the higher folder $higher/:"
            echo "$hits"
            failed=1
        fi
    done
done
[ $failed -eq 0 ] && echo "layers hold"
exit $failed
