#pragma once
// A list of 8-bit strings, sorted or in the order added, each string optionally carrying
// an object that the list owns. Strings are compared as CompareStringA compares them for the
// user's default locale, ignoring case, over their full lengths.
#include <memory>
#include <string>
#include <utility>
#include <vector>

// The base of objects a string list can carry.
class TObject {
public:
  virtual ~TObject() = default;
};

class TStringList {
public:
  int Count() const { return static_cast<int>(Items.size()); }
  const std::string& Strings(int Index) const { return Items[Index].Text; }
  TObject* Objects(int Index) const { return Items[Index].Object.get(); }

  bool Sorted() const { return Sorted_; }
  // Switching to sorted mode sorts the strings present.
  void SetSorted(bool Value);

  // Sorted mode: inserted at its place by binary search; a key comparing equal to one
  // present adds nothing (the passed object is released) and the present index is
  // returned. Unsorted mode: appended, duplicates kept.
  int Add(const std::string& S);
  int AddObject(const std::string& S, std::unique_ptr<TObject> Object);
  // Adds the pairs in their order with the outcome of one AddObject each; in sorted mode
  // the list is sorted once for all of them rather than shifted once per string.
  using TStringObject = std::pair<std::string, std::unique_ptr<TObject>>;
  void AddObjects(std::vector<TStringObject> Pairs);
  // Index of S, or -1. Binary search in sorted mode.
  int IndexOf(const std::string& S) const;
  // Releases every object and empties the list.
  void Clear();

  // Replaces the content with the lines of a text file (see the .cpp for the rules). FileName
  // is UTF-8; the lines are the file's bytes.
  // Raises an Exception when the file cannot be opened or read.
  void LoadFromFile(const std::string& FileName);

private:
  struct Item {
    std::string Text;
    std::unique_ptr<TObject> Object;
    std::string SortKey;  // kept in sorted mode only
  };
  int Find(const std::string& SortKey, bool& Found) const;

  std::vector<Item> Items;
  bool Sorted_ = false;
};
