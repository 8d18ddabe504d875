#pragma once
// The uninstall: plain steps over plain data, as the install's run, which its doors call in turn:
// find the record, check the client, remove and restore, report. The doors are the window's
// (boxes only, as Settings starts LngPack.exe /UNINSTALL), the unattended mode's (Silent.cpp) and
// the worker's, which removes with administrator rights what the user's process may not.
//
// Every step can be cut off and taken again: a file is either as the run put it, or as it stood
// before (its kept version moved back in one step), never lost; the record keeps naming what is
// still to do until nothing is.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pack/Record.h"

struct TWorkerCommand;

// The client's folder of the running uninstaller (RecordFolder's parent, with its backslash);
// none when this program does not run from a record folder.
std::optional<std::string> UninstallerDir();

// The confirmation's text: each installed component by its check box's caption, without the '&'.
std::string ConfirmationText(const TRecord& Record);

// A file, or the record's folder, left as it is.
struct TLeftFile {
  std::string Path;    // full
  std::string Reason;  // as the end box names it
  bool Failed = false; // it should have gone and could not: taken again by another uninstall
};

// Each recorded file still as the runs put it (its size and CRC-32) removed, with its kept
// previous version moved back in its place in one step; a file changed since is left, and its
// kept version dropped. Where something failed, the record is rewritten (a new file moved into
// place) with only what failed, so that another uninstall takes that up; otherwise the folders
// the runs made go where empty, then the record, the uninstaller and the record's folder. Returns
// what was left, in the record's order.
std::vector<TLeftFile> RemoveRecorded(const std::string& Dir, const TRecord& Record);

// Whether something left should have gone.
bool AnyFailed(const std::vector<TLeftFile>& Left);
// The end box's text: removed, or what was left and why.
std::string EndText(const std::vector<TLeftFile>& Left);

// What a door does with the user at each step.
class TUninstallDoor {
public:
  // A message: an information box, or an error box where Failure; the log's lines unattended.
  virtual void Tell(const std::string& Text, bool Failure) = 0;
  // The confirmation of the removal of what Record (in the client's folder Dir) names: true to go on.
  virtual bool Confirm(const std::string& Dir, const TRecord& Record) = 0;
  // The client runs: true to look again (the window's retry), false to give up.
  virtual bool RetryClient() = 0;
  // The removal by an elevated worker for Command; returns its exit code. The worker tells its
  // outcome itself.
  virtual uint32_t ByWorker(const TWorkerCommand& Command) = 0;

protected:
  ~TUninstallDoor() = default;
};

// The uninstall of the user's process, from its start to its exit code, for the client's folder
// Dir (the running uninstaller's, UninstallerDir): the record found, the client checked, the
// removal here or by one worker, the Uninstall entry removed once everything went.
uint32_t Uninstall(TUninstallDoor& Door, const std::optional<std::string>& Dir);

// The worker's part, for the client's folder Dir that it was handed: the record read there alone,
// the removal, its end told (Door's Tell alone). Returns the exit code.
uint32_t UninstallIn(const std::string& Dir, TUninstallDoor& Door);

// True when CommandLine (the program first) asks for an uninstall: /UNINSTALL first, or a
// worker's removal (/WORKER "FOLDER" /UNINSTALL ...), in any letter case.
bool SelectsRemoval(const char* CommandLine);

// The window's door, as Settings starts it: no window, its boxes alone.
uint32_t UninstallWithBoxes(const std::optional<std::string>& Dir = UninstallerDir());
// The window's worker: the end box shown in front of the waiting caller.
uint32_t RunUninstallWorker(const TWorkerCommand& Command);

// Removes what earlier uninstalls moved out of the client's folder into the temporary folder
// (their running uninstallers), where nothing runs it any more.
void SweepRemovedUninstallers();
