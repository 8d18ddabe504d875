// Imports three DLLs that Windows seeks beside a program: version.dll and uxtheme.dll, which
// are no KnownDLLs, and comctl32.dll without a manifest that sends it to the side-by-side
// store. Never run: the import check reads its import table.
#include <windows.h>

#include <commctrl.h>
#include <uxtheme.h>

int main() {
  InitCommonControls();
  return static_cast<int>(GetFileVersionInfoSizeA("kernel32.dll", nullptr)) + IsThemeActive();
}
