/*
 * Adjusts native window styles, then asks the desktop window manager for rounded corners and a
 * backdrop. Which backdrop request is sent depends on the Windows build found at run time. Outside
 * Windows the same function only reports that styles are unavailable.
 */
#include "app/window_style.h"

#include <QWidget>

#ifdef _WIN32
#include <dwmapi.h>
#include <windows.h>
#endif

namespace zarel {

#ifdef _WIN32

namespace {

// Asks ntdll because GetVersionEx can report an older version to a program without a matching
// manifest. Returns 0 on failure, which selects no backdrop.
DWORD windowsBuildNumber() {
  using RtlGetVersionFn = LONG(WINAPI*)(PRTL_OSVERSIONINFOW);
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  auto rtlGetVersion =
      ntdll ? reinterpret_cast<RtlGetVersionFn>(GetProcAddress(ntdll, "RtlGetVersion")) : nullptr;
  RTL_OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
  if (!rtlGetVersion || rtlGetVersion(&info) != 0) return 0;
  return info.dwBuildNumber;
}

}  // namespace

std::string applyMainWindowStyle(QWidget& window) {
  HWND hwnd = reinterpret_cast<HWND>(window.winId());
  if (!hwnd) return "no native window handle";

  SetWindowLongPtrW(hwnd, GWL_EXSTYLE, GetWindowLongPtrW(hwnd, GWL_EXSTYLE) & ~WS_EX_LAYERED);
  SetWindowLongPtrW(hwnd, GWL_STYLE, GetWindowLongPtrW(hwnd, GWL_STYLE) | WS_POPUP);

  // Failures below only lose decoration, so they are ignored.
  const DWORD roundCorners = 2;  // DWMWCP_ROUND
  DwmSetWindowAttribute(hwnd, 33 /* DWMWA_WINDOW_CORNER_PREFERENCE */, &roundCorners,
                        sizeof roundCorners);
  // Windows caches frame data, so the style changes need FRAMECHANGED to take effect; the other
  // flags make the zeros ignored.
  SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, 0x27 /* NOSIZE|NOMOVE|NOZORDER|FRAMECHANGED */);

  const DWORD build = windowsBuildNumber();
  // Builds 22000 to 22522 take the second branch, older ones neither.
  if (build >= 22523) {
    const DWORD mainWindowBackdrop = 2;
    DwmSetWindowAttribute(hwnd, 38 /* DWMWA_SYSTEMBACKDROP_TYPE */, &mainWindowBackdrop,
                          sizeof mainWindowBackdrop);
  } else if (build >= 22000) {
    const DWORD micaOn = 1;
    DwmSetWindowAttribute(hwnd, 1029, &micaOn, sizeof micaOn);
  }
  return {};
}

#else

std::string applyMainWindowStyle(QWidget&) {
  return "window styles are only available on Windows";
}

#endif

}  // namespace zarel
