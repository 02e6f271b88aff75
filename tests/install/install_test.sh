#!/usr/bin/env bash
# Installs the build into a fresh prefix and plays the installed demo with the installed
# padstage-render, from another folder: the picture it shows must be the one the build tree's
# renderer shows of the build's own demo, and its video is made by the installed encoders.
# Every installed program gives the project's version and has its manual page and completion.
# With "deb", the same of the Debian package that CPack makes of the build: lintian finds no
# error in it, it recommends the default soundfont and bash-completion, and it is unpacked with
# dpkg-deb into a folder of its own instead of installed.
# Usage: install_test.sh BUILD_DIR VERSION [deb]
set -euo pipefail
build=$(cd "$1" && pwd)
version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

if [[ ${3:-} == deb ]]; then
  (cd "$work" && cpack --config "$build/CPackConfig.cmake" -B "$work/package" >cpack.log 2>&1) ||
    { cat "$work/cpack.log"; exit 1; }
  deb=$work/package/padstage_${version}_$(dpkg --print-architecture).deb
  [[ -f $deb ]] || { echo "no package $deb:"; ls "$work/package"; exit 1; }
  lintian --fail-on error "$deb" >"$work/lintian.txt" 2>&1 ||
    { echo "lintian finds errors:"; cat "$work/lintian.txt"; exit 1; }
  recommends=$(dpkg-deb -f "$deb" Recommends)
  [[ $recommends == *bash-completion* && $recommends == *fluid-soundfont-gm* ]] ||
    { echo "the package recommends '$recommends'"; exit 1; }
  dpkg-deb -x "$deb" "$work/root"
  prefix=$work/root/usr
else
  cmake --install "$build" --prefix "$prefix" >/dev/null
fi
for program in padstage padstage-render padstage-pic padstage-kit; do
  [[ -x $prefix/bin/$program ]] || { echo "not installed: bin/$program"; exit 1; }
done
[[ -f $prefix/share/doc/padstage/README.md ]] || { echo "not installed: the README"; exit 1; }
for program in padstage padstage-render padstage-pic padstage-kit; do
  [[ -f $prefix/share/man/man1/$program.1.gz ]] || { echo "not installed: $program(1)"; exit 1; }
  [[ -f $prefix/share/bash-completion/completions/$program ]] ||
    { echo "not installed: the completion of $program"; exit 1; }
done
encoders=$(find "$prefix" -name padstage-render-encoders.so)
[[ $encoders == "$prefix"/lib*/padstage/padstage-render-encoders.so ]] ||
  { echo "the encoders' module is installed as '$encoders'"; exit 1; }
for program in padstage padstage-render padstage-pic padstage-kit; do
  said=$("$prefix/bin/$program" --version)
  [[ $said == "$program $version" ]] || { echo "$program --version says '$said'"; exit 1; }
done

mkdir "$work/elsewhere"
cd "$work/elsewhere"
PADSTAGE=$prefix/share/padstage/ "$prefix/bin/padstage-render" --until 3 \
  --snapshot "2:installed.png" -o installed.mp4 --trace trace.txt \
  "$prefix/share/padstage/demo.mid" >out.txt 2>err.txt
if [[ -s err.txt ]]; then
  echo "the installed demo complained:"; cat err.txt; exit 1
fi
grep -q ' video 13$' trace.txt || { echo "the installed demo never showed the stage"; exit 1; }
streams=$(ffprobe -v error -show_entries stream=codec_name -of csv=p=0 installed.mp4 | sort | xargs)
[[ $streams == "aac h264" ]] || { echo "the installed video holds '$streams'"; exit 1; }

(cd "$build/demo" && "$build/apps/padstage-render/padstage-render" --until 3 \
  --snapshot "2:$work/built.png" demo.mid >/dev/null)
cmp installed.png "$work/built.png" || { echo "the installed demo looks different"; exit 1; }
echo "installed padstage-render shows the installed demo as the build does"
