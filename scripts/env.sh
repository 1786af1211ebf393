# Shared by scripts/test and scripts/run: paths, the Wine prefix and a virtual display.
REPO=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${VARNIX_BUILD:-$REPO/build}
export VARNIX_DEPS=${VARNIX_DEPS:-$HOME/.cache/varnix-deps}
export WINEPREFIX=${VARNIX_WINEPREFIX:-$VARNIX_DEPS/wineprefix} WINEARCH=win32 WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

configure_and_build() {
  mkdir -p "$BUILD"
  cmake -S "$REPO" -B "$BUILD" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$REPO/cmake/toolchain-i686-mingw.cmake" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$BUILD/configure.log" 2>&1 \
    || { tail -40 "$BUILD/configure.log" >&2; return 1; }
  cmake --build "$BUILD" -j"$(nproc)"
}

# start_display: an Xvfb display of our own (windows need one even when hidden).
XVFB_PID=
start_display() {
  local n
  for n in $(seq 91 140); do
    [[ -e /tmp/.X$n-lock || -e /tmp/.X11-unix/X$n ]] && continue
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    XVFB_PID=$!
    for _ in $(seq 50); do
      [[ -e /tmp/.X11-unix/X$n ]] && { export DISPLAY=":$n"; return 0; }
      kill -0 "$XVFB_PID" 2>/dev/null || break
      sleep 0.1
    done
  done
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

# A persistent, warm wineserver: Wine's services then never hold a caller's pipes open.
start_wine() {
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
}
