#pragma once
// The Uninstall entry: what Settings > Apps, winget and deployment tools see of the pack, under the
// key they read in HKCU, or in HKLM's 64-bit view for a machine-wide deployment. It is the one
// thing this program writes to the registry, and only the user's own process writes it (never the
// worker): from the record that the run left in the client's folder, so that it says what the
// runs put in place, whoever wrote the files.
#include <cstdint>
#include <string>

struct TRecord;

inline constexpr char UninstallKey[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Velbrin.LarkpostLanguagePack";
// Word for word as the winget manifest's AppsAndFeaturesEntries give them.
inline constexpr char EntryDisplayName[] = "Larkpost Language Pack";
inline constexpr char EntryPublisher[] = "Velbrin";

// Writes the entry for Record, kept in Dir (the client's folder, ending with a backslash), each
// value anew. Machine: HKLM's, else HKCU's. ERROR_SUCCESS, or the system's code of the first
// value that could not be written.
uint32_t WriteUninstallEntry(const std::string& Dir, const TRecord& Record, bool Machine);
// Removes the entry. ERROR_SUCCESS also where there was none.
uint32_t RemoveUninstallEntry(bool Machine);
// Whether Machine's entry (HKLM's, else HKCU's) names Dir as its folder, in any letter case.
bool EntryNames(const std::string& Dir, bool Machine);

// After a run into Dir, by this process or its worker: the entry for the record it left there,
// once that names a file in place, complete run or not. ERROR_SUCCESS also where there is
// nothing to enter; ERROR_FILE_CORRUPT for a record that cannot be read.
uint32_t EnterRecordedRun(const std::string& Dir, bool Machine);
