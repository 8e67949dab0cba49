#!/usr/bin/env bash
# package_test.sh BUILD_DIR APP_ID VERSION
#
# Makes the Debian packages from the already built tree into a temporary
# folder and checks them as Debian and desktop users meet them: lintian,
# the desktop entry and AppStream validators, the package contents and
# modes, the systemd unit, the service's command line, and the installed
# program's window class on a virtual display. Nothing is installed on this
# machine: the packages are unpacked into a throw-away root.
set -euo pipefail
build=$(cd "$1" && pwd)
app_id=$2
version=$3
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)

tmp=$(mktemp -d "${TMPDIR:-/tmp}/vemtra-package.XXXXXX")
served=""
trap '[ -n "$served" ] && kill "$served" 2>/dev/null; rm -rf "$tmp"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
section() {
  echo "== $* (at ${SECONDS}s)"
}

section "cpack"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/out" >"$tmp/cpack.log" 2>&1 ||
  { cat "$tmp/cpack.log"; exit 1; }
arch=$(dpkg --print-architecture)
app_deb="$tmp/out/vemtra_${version}_${arch}.deb"
service_deb="$tmp/out/vemtra-service_${version}_${arch}.deb"
for deb in "$app_deb" "$service_deb"; do
  [ -f "$deb" ] || { ls "$tmp/out"; echo "FAIL: missing $(basename "$deb")"; exit 1; }
done

section "lintian (errors fail; every other tag is listed)"
for deb in "$app_deb" "$service_deb"; do
  lintian --fail-on error --display-info "$deb" 2>&1 | sed 's/^/  /' ||
    fail "lintian reports errors for $(basename "$deb")"
done

section "control fields"
# Dependencies come from dpkg-shlibdeps: libraries the binaries link.
check_field() {  # DEB FIELD PATTERN
  local value
  value=$(dpkg-deb -f "$1" "$2")
  [[ "$value" =~ $3 ]] || fail "$(basename "$1"): $2 is \"$value\", wanted /$3/"
}
check_field "$app_deb" Section '^utils$'
check_field "$app_deb" Depends '(^|, )libc6 '
check_field "$app_deb" Depends '(^|, )libgtk-3-0 '
check_field "$app_deb" Depends '(^|, )libwebkit2gtk-4\.1-0 '
check_field "$app_deb" Recommends '(^|, )gnome-keyring \| org\.freedesktop\.secrets($|, )'
check_field "$app_deb" Depends '(^|, )bubblewrap(,|$)'
check_field "$app_deb" Depends '(^|, )xdg-dbus-proxy(,|$)'
check_field "$service_deb" Section '^net$'
check_field "$service_deb" Depends '(^|, )libsqlite3-0 '
check_field "$service_deb" Depends '(^|, )libargon2-1 '
if dpkg-deb -f "$service_deb" Depends | grep -q 'gtk\|webkit'; then
  fail "vemtra-service depends on the desktop libraries"
fi

section "contents and modes"
# Every file and folder of a package: mode, owner and path, nothing more.
contents() {
  dpkg-deb -c "$1" | awk '{ p = $6; sub(/^\.\//, "/", p); sub(/\/$/, "", p); if (p != "/") print $1, $2, p }' |
    sort -k3
}
expected_app() {
  local d=drwxr-xr-x f=-rw-r--r-- x=-rwxr-xr-x o=root/root
  printf '%s %s %s\n' \
    $d $o /usr $d $o /usr/bin $x $o /usr/bin/vemtra \
    $d $o /usr/lib $d $o /usr/lib/vemtra $f $o /usr/lib/vemtra/vemtra-web-extension.so \
    $d $o /usr/share $d $o /usr/share/applications $f $o "/usr/share/applications/$app_id.desktop" \
    $d $o /usr/share/doc $d $o /usr/share/doc/vemtra \
    $f $o /usr/share/doc/vemtra/changelog.gz $f $o /usr/share/doc/vemtra/copyright \
    $d $o /usr/share/icons $d $o /usr/share/icons/hicolor
  for size in 16 24 32 48 64 256; do
    printf '%s %s %s\n' $d $o "/usr/share/icons/hicolor/${size}x${size}" \
      $d $o "/usr/share/icons/hicolor/${size}x${size}/apps" \
      $f $o "/usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png"
  done
  printf '%s %s %s\n' \
    $d $o /usr/share/man $d $o /usr/share/man/man1 $f $o /usr/share/man/man1/vemtra.1.gz \
    $d $o /usr/share/metainfo $f $o "/usr/share/metainfo/$app_id.metainfo.xml"
}
expected_service() {
  local d=drwxr-xr-x f=-rw-r--r-- x=-rwxr-xr-x o=root/root
  printf '%s %s %s\n' \
    $d $o /usr $d $o /usr/bin $x $o /usr/bin/vemtra-service \
    $d $o /usr/lib $d $o /usr/lib/systemd $d $o /usr/lib/systemd/system \
    $f $o /usr/lib/systemd/system/vemtra-service.service \
    $d $o /usr/share $d $o /usr/share/doc $d $o /usr/share/doc/vemtra-service \
    $f $o /usr/share/doc/vemtra-service/changelog.gz $f $o /usr/share/doc/vemtra-service/copyright \
    $d $o /usr/share/man $d $o /usr/share/man/man1 $f $o /usr/share/man/man1/vemtra-service.1.gz
}
diff -u <(expected_app | sort -k3) <(contents "$app_deb") || fail "contents of the vemtra package"
diff -u <(expected_service | sort -k3) <(contents "$service_deb") ||
  fail "contents of the vemtra-service package"

root="$tmp/root"
dpkg-deb -x "$app_deb" "$root"
dpkg-deb -x "$service_deb" "$root"

section "icons"
# Width and height from the PNG header, against the folder's size.
for size in 16 24 32 48 64 256; do
  png="$root/usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png"
  read -r w h < <(od -An -tu4 --endian=big -j16 -N8 "$png")
  [ "$w" = "$size" ] && [ "$h" = "$size" ] || fail "$(basename "$png") in ${size}x${size} is ${w}x${h}"
done

section "desktop entry and AppStream"
entry="$root/usr/share/applications/$app_id.desktop"
desktop-file-validate "$entry" || fail "desktop-file-validate"
grep -qx "StartupWMClass=$app_id" "$entry" || fail "StartupWMClass is not $app_id"
grep -qx "Icon=$app_id" "$entry" || fail "Icon is not $app_id"
metainfo="$root/usr/share/metainfo/$app_id.metainfo.xml"
appstreamcli validate --no-net --pedantic "$metainfo" || fail "appstreamcli validate"
grep -q "<id>$app_id</id>" "$metainfo" || fail "metainfo id is not $app_id"
grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" ||
  fail "metainfo does not launch $app_id.desktop"
grep -q "<release version=\"$version\"" "$metainfo" || fail "metainfo has no release $version"

section "man pages"
for page in vemtra vemtra-service; do
  warnings=$(MANROFFSEQ='' man --warnings -l "$root/usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man $page: $warnings"
done

section "systemd unit"
unit="$root/usr/lib/systemd/system/vemtra-service.service"
grep -q '^ExecStart=/usr/bin/vemtra-service serve ' "$unit" || fail "ExecStart does not run /usr/bin/vemtra-service"
# The root lacks the system's own targets that every service is ordered
# after; the man page of Documentation= is looked up in the root too.
mkdir -p "$root/lib/systemd/system"
cp /lib/systemd/system/*.target "$root/lib/systemd/system/"
verify=$(MANPATH="$root/usr/share/man" systemd-analyze verify --root="$root" \
  /usr/lib/systemd/system/vemtra-service.service 2>&1) || fail "systemd-analyze verify"
# Unknown or misspelt settings are only warned about: any word fails.
[ -z "$verify" ] || fail "systemd-analyze verify: $verify"
security=$(systemd-analyze security --offline=yes --root="$root" --threshold=40 \
  /usr/lib/systemd/system/vemtra-service.service 2>&1) || fail "systemd-analyze security above 4.0"
echo "$security" | grep -E '^→ Overall exposure level' || echo "$security"

# The unit's own command line must be one the binary accepts: it is run here
# on a free port with a temporary data folder, until it listens.
read -r -a command <<<"$(sed -n 's/^ExecStart=//p' "$unit")"
command[0]="$root${command[0]}"
for i in "${!command[@]}"; do
  case "${command[$((i > 0 ? i - 1 : 0))]}" in
    --listen) command[i]=127.0.0.1:0 ;;
    --data) command[i]="$tmp/state" ;;
  esac
done
"${command[@]}" >"$tmp/serve.log" 2>&1 &
served=$!
for _ in $(seq 1 200); do
  grep -q '^listening on http://127\.0\.0\.1:[0-9]' "$tmp/serve.log" && break
  kill -0 "$served" 2>/dev/null || break
  sleep 0.05
done
grep -q '^listening on http://127\.0\.0\.1:[0-9]' "$tmp/serve.log" ||
  fail "the unit's ExecStart does not serve: $(cat "$tmp/serve.log")"
kill "$served" 2>/dev/null || true
wait "$served" 2>/dev/null || true
served=""

section "service command line"
service="$root/usr/bin/vemtra-service"
# COMMAND... ; wanted status, stdout pattern, stderr pattern
check_cli() {
  local want=$1 out_re=$2 err_re=$3 status=0
  shift 3
  "$service" "$@" >"$tmp/out.txt" 2>"$tmp/err.txt" || status=$?
  [ "$status" = "$want" ] || fail "vemtra-service $*: status $status, wanted $want"
  [[ "$(cat "$tmp/out.txt")" =~ $out_re ]] || fail "vemtra-service $*: stdout \"$(cat "$tmp/out.txt")\""
  [[ "$(cat "$tmp/err.txt")" =~ $err_re ]] || fail "vemtra-service $*: stderr \"$(cat "$tmp/err.txt")\""
}
check_cli 0 '^usage:.*vemtra-service serve ' '^$' --help
check_cli 0 '^usage:' '^$' -h
check_cli 0 "^vemtra-service $version\$" '^$' --version
check_cli 2 '^$' 'unknown option --frobnicate.*usage:' --frobnicate
check_cli 2 '^$' 'unknown option --frobnicate.*usage:.*serve ' serve --frobnicate
check_cli 2 '^$' 'unknown option --frobnicate.*usage:.*admin' admin --frobnicate
check_cli 2 '^$' '^usage:' frobnicate
check_cli 2 '^$' '^usage:'

section "window class of the installed program"
VEMTRA_INSTALL_ROOT="$root" "$repo/host/tests/integration/run" "$here/window_class.test.mjs" ||
  fail "window class"

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all packaging checks passed"
