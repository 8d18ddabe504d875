#include "installer/Entry.h"

void RemoveUninstallEntry(bool) {}
