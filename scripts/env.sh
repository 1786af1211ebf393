# Shared by scripts/test and scripts/run: paths, the Wine prefix and a virtual display.
REPO=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${VARNIX_BUILD:-$REPO/build}
export VARNIX_DEPS=${VARNIX_DEPS:-$HOME/.cache/varnix-deps}
# The prefix that setup prepares is a template: each run works on a copy of its own (start_wine),
# so that two runs on one machine share no Wine server, registry, drive letters or system32.
WINE_TEMPLATE=$VARNIX_DEPS/wineprefix
export WINEPREFIX=${VARNIX_WINEPREFIX:-$WINE_TEMPLATE} WINEARCH=win32 WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

configure_and_build() {
  mkdir -p "$BUILD"
  cmake -S "$REPO" -B "$BUILD" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$REPO/cmake/toolchain-i686-mingw.cmake" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$BUILD/configure.log" 2>&1 \
    || { tail -40 "$BUILD/configure.log" >&2; return 1; }
  cmake --build "$BUILD" -j"$(nproc)"
}

# start_display: an Xvfb display of our own (windows need one even when hidden). Xvfb picks a free
# number itself and names it once it listens, so two runs started at the same moment never share
# one display.
XVFB_PID=
start_display() {
  local named n
  named=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$named" >/dev/null 2>&1 &
  XVFB_PID=$!
  for _ in $(seq 100); do
    n=$(head -n 1 "$named")
    if [[ $(wc -l <"$named") -ge 1 && $n =~ ^[0-9]+$ ]]; then
      rm -f "$named"
      export DISPLAY=":$n"
      return 0
    fi
    kill -0 "$XVFB_PID" 2>/dev/null || break
    sleep 0.1
  done
  rm -f "$named"
  echo "cannot start Xvfb" >&2
  return 1
}

# The platform's format and convert commands, which this Wine does not have: the stand-ins that
# act on the simulated machine go where Windows keeps them, so "cmd /C format ..." finds them.
place_system_standins() {
  local tool
  for tool in format convert; do
    if [[ -f $BUILD/standins/system32/$tool.exe ]]; then
      cp -f "$BUILD/standins/system32/$tool.exe" "$WINEPREFIX/drive_c/windows/system32/$tool.exe"
    fi
  done
}

# own_wine_prefix: a fresh copy of the template for this run, removed by stop_all (or by a later
# run, when this one was killed before it could). VARNIX_WINEPREFIX names a prefix to use as it is.
OWN_PREFIX=
own_wine_prefix() {
  [[ -z ${VARNIX_WINEPREFIX:-} ]] || return 0
  local stale owner
  for stale in "${TMPDIR:-/tmp}"/varnix-wine.*; do
    owner=$(cat "$stale/.varnix-run" 2>/dev/null) || continue
    kill -0 "$owner" 2>/dev/null || rm -rf "$stale"
  done
  OWN_PREFIX=$(mktemp -d "${TMPDIR:-/tmp}/varnix-wine.XXXXXX")
  echo $$ >"$OWN_PREFIX/.varnix-run"
  # Not while a setup rebuilds the template (scripts/setup holds this lock for that).
  (flock -s 9 && cp -a "$WINE_TEMPLATE/." "$OWN_PREFIX/") 9>"$VARNIX_DEPS/stamps/wineprefix.lock"
  export WINEPREFIX=$OWN_PREFIX
}

# A persistent, warm wineserver: Wine's services then never hold a caller's pipes open.
start_wine() {
  own_wine_prefix
  wineserver -p 2>/dev/null || true   # already running: keep that one
  wine cmd /c exit </dev/null >/dev/null 2>&1
  place_system_standins
  [[ -z ${DISPLAY:-} ]] || hold_wine_desktop
  export VARNIX_WINE_WARM=1
}

# hold_wine_desktop: Wine's desktop process inherits the output of the program that starts it and
# quits a second after its last user, so a test that happened to start it would keep ctest's pipe
# open for as long as other tests use windows. One holder from here keeps it for the whole run
# (tests/support/WineDesktopHolder.c); the Wine server ends it in stop_all.
hold_wine_desktop() {
  local holder=$BUILD/bin/wine_desktop_holder.exe ready
  if [[ ! -f $holder ]]; then
    echo "missing $holder: build first" >&2
    return 1
  fi
  ready=$(mktemp)
  wine "$holder" </dev/null >"$ready" 2>&1 &
  for _ in $(seq 600); do
    grep -q ready "$ready" && { rm -f "$ready"; return 0; }
    sleep 0.1
  done
  echo "Wine's desktop did not start: $(cat "$ready")" >&2
  rm -f "$ready"
  return 1
}

stop_all() {
  wineserver -k 2>/dev/null || true
  [[ -n $XVFB_PID ]] && kill "$XVFB_PID" 2>/dev/null || true
  if [[ -n $OWN_PREFIX ]]; then
    wineserver -w 2>/dev/null || true
    rm -rf "$OWN_PREFIX"
  fi
}
