#!/usr/bin/env bash
# Makes the Debian package from this build (cpack -G DEB, the same
# configuration scripts/package uses), unpacks it into a scratch root with
# dpkg -x and checks what it holds, its control fields, that the programs
# run from there, and that lintian finds no error.
set -euo pipefail
build=$1
version=$2
scratch=$(mktemp -d /tmp/ovelio-deb.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log" >&2; fail "cpack failed"; }
deb="$scratch/out/ovelio_${version}_amd64.deb"
[ -f "$deb" ] || fail "no $deb (made: $(ls "$scratch/out"))"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = ovelio ] || fail "Package is $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version is $(field Version)"
[ "$(field Architecture)" = amd64 ] || fail "Architecture is $(field Architecture)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
depends=$(field Depends)
for needed in libc6 libqt6core6 libqt6widgets6 libqt6printsupport6 libmariadb3 \
              qt6-qpa-plugins qt6-translations-l10n fonts-dejavu-core; do
  [[ ", $depends," == *", $needed"[\ ,]* ]] || fail "Depends lacks $needed: $depends"
done

root="$scratch/root"
dpkg -x "$deb" "$root"
for f in usr/bin/ovelio usr/bin/ovelio-admin \
         usr/share/ovelio/db/schema.sql usr/share/ovelio/db/seed.sql \
         usr/share/ovelio/report/relMembrosCompleta.fr3 usr/share/ovelio/report/comprovaDizimo.fr3 \
         usr/share/applications/ovelio.desktop usr/share/icons/hicolor/scalable/apps/ovelio.svg \
         usr/share/doc/ovelio/ovelio.conf.example usr/share/doc/ovelio/copyright \
         usr/share/doc/ovelio/changelog.gz usr/share/man/man1/ovelio.1.gz usr/share/man/man1/ovelio-admin.1.gz; do
  [ -s "$root/$f" ] || fail "the package lacks $f"
done
[ "$(ls "$root/usr/share/ovelio/report" | wc -l)" = "$(ls "$(dirname "$0")/../../reports"/*.fr3 | wc -l)" ] ||
  fail "not every report template is in the package"
desktop="$root/usr/share/applications/ovelio.desktop"
grep -qx 'Name=OVELIO' "$desktop" || fail "desktop entry: Name"
grep -qx 'GenericName=Gestão de Igrejas' "$desktop" || fail "desktop entry: GenericName"
grep -q '^Categories=.*Office;' "$desktop" || fail "desktop entry: Categories"
grep -qx 'Icon=ovelio' "$desktop" || fail "desktop entry: Icon"
grep -q '<svg ' "$root/usr/share/icons/hicolor/scalable/apps/ovelio.svg" || fail "the icon is not SVG"
zcat "$root/usr/share/doc/ovelio/changelog.gz" | head -n 1 | grep -q "^ovelio ($version)" ||
  fail "the changelog's first entry is not $version"
for exe in ovelio ovelio-admin; do
  ! readelf -d "$root/usr/bin/$exe" | grep -q 'RUNPATH\|RPATH' || fail "$exe keeps a build path"
done

# The programs run from the scratch root, without a display or a settings file.
out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/ovelio" --version)
[ "$out" = "ovelio $version" ] || fail "ovelio --version said: $out"
out=$("$root/usr/bin/ovelio-admin" --version)
[ "$out" = "ovelio-admin $version" ] || fail "ovelio-admin --version said: $out"
env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/ovelio" --help | grep -q -- '--config ARQUIVO' || fail "ovelio --help"
"$root/usr/bin/ovelio-admin" --help | grep -q 'create-church' || fail "ovelio-admin --help"

lintian --fail-on error "$deb" >"$scratch/lintian.log" 2>&1 || { cat "$scratch/lintian.log" >&2; fail "lintian found errors"; }
cat "$scratch/lintian.log"
echo "package ok: $(basename "$deb")"
