// Registers the window class that both front-end windows use.
// Relies on the program's icon group IDI_STUB in hInstance's resources.
// Never checks the icon, cursor or brush: they go in as the calls return them.
#include "frontend/stub_windows.h"

DWORD RegisterStubClass(HINSTANCE hInstance) {
  WNDCLASSA wc;
  wc.style = 0;
  wc.lpfnWndProc = MainWndProc;
  wc.cbClsExtra = 0;
  wc.cbWndExtra = 0;
  wc.hInstance = hInstance;
  wc.hIcon = LoadIconA(hInstance, MAKEINTRESOURCEA(IDI_STUB));
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.hbrBackground = (HBRUSH)GetStockObject(WHITE_BRUSH);
  wc.lpszMenuName = nullptr;
  wc.lpszClassName = STUB_CLASS_NAME;
  return RegisterClassA(&wc);
}
