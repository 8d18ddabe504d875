#pragma once
// Links planted where a program is about to write, as another program of the user could plant
// them. Wine makes no symbolic link of its own: under Wine the link is made and removed on the
// Unix side, where Wine follows it as Windows follows its links. On Windows CreateSymbolicLinkW
// makes it (with the right to make links, or developer mode).
#include <memory>
#include <string>
#include <vector>

#include "platform/Handle.h"

class PlantedLink {
public:
  // A symbolic link at Link (a Windows path, UTF-8) that leads to Target, which need not exist.
  PlantedLink(const std::string& Link, const std::string& Target);
  // Removes the link itself. Wine's removal of a link through any Windows call removes the file
  // it leads to instead, and a folder's removal would reach through it: remove links first.
  ~PlantedLink();
  PlantedLink(const PlantedLink&) = delete;
  PlantedLink& operator=(const PlantedLink&) = delete;

  // False when this system could not make it (tell the test to skip).
  explicit operator bool() const { return Made_; }

private:
  std::string Link_;
  bool Made_ = false;
};

// Path names a plain file: no link of any kind leads there, it has one name, and that is Path.
bool IsPlainFile(const std::string& Path);

// What may stand at the name where a program is about to create a new file: left there by a
// killed run (then marked read-only, hidden or system by a backup or sync program, or held by a
// scanner), or planted by another program (a hard link or a symbolic link to a file outside, a
// link to nowhere, a link to a folder outside). Outside is a folder made by MakeOutside.
struct Obstacle {
  const char* What;
  void (*Plant)(const std::string& At, const std::string& Outside, struct Planted& Hold);
  bool Stays;  // not the program's to remove: still at its name after the run
};
struct Planted {
  std::unique_ptr<PlantedLink> Link;
  UniqueFile Held;
  // False when this system cannot plant it (tell the test to skip).
  bool Made() const { return !Link || *Link; }
};
extern const Obstacle Obstacles[11];
// The names in Folder are Own and, where the obstacle stays, the one it was planted at (Planted,
// a name in Folder): nothing else, no new file beside them. Wine lists no link to nowhere.
void ExpectOnly(const std::string& Folder, std::vector<std::string> Own, const std::string& Planted,
                const Obstacle& O);
// Lifts what a case planted at At once its holder has let go: a folder, a file with attributes.
void ClearObstacle(const std::string& At);

// A folder outside the one a program writes into: "victim.txt" and an empty "folder\".
void MakeOutside(const std::string& Outside);
// Outside as MakeOutside left it, and nothing more.
void ExpectOutsideUntouched(const std::string& Outside);
