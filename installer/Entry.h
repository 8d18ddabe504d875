#pragma once
// Stand-in until the install side's entry lands: the Uninstall entry removed.
void RemoveUninstallEntry(bool Machine);
