#pragma once
// The installer's one window: its layout and controls, and the wiring from its events to the
// steps of the installation (Install.h) and of the pack build (Build.h).
#include <array>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "archive/ZeroArc.h"
#include "pack/Components.h"
#include "platform/Forms.h"

struct TWorkerCommand;

class TxForm : public TForm {
public:
  TxForm();
  ~TxForm() override;

  TEdit eDir;
  TLabel Label1;
  TGroupBox GroupBox1;
  TButton bOK;
  TButton bCancel;
  // The check box of each row of the component table, row for row; the row places it.
  std::array<TCheckBox, ComponentCount> cbComponents;

  std::unique_ptr<TZeroArchive> Archive;
  std::string ExePath;

  void FormShow(TObject* Sender);
  void bOKClick(TObject* Sender);
  void bCancelClick(TObject* Sender);

  // Enables the box of every component the pack holds; the interface starts checked when present.
  void ScanComponents();
  void CheckComponent(std::span<const char* const> Names, TCheckBox& Box);

private:
  bool Chosen(int Row) const;
  // The rows ticked now, in table order.
  std::vector<int> ChosenRows() const;
  // The run by an elevated worker, for a folder that needs administrator rights.
  void InstallByWorker(const TWorkerCommand& Command, const std::string& SavedCaption);
  // The end of a run: its box over the hidden window, the hand-over, the close.
  void Finish(bool Complete, bool AdviseAdministrator);
};

// True when the first parameter of CommandLine, letters a to z upper-cased, is "/MAKE".
bool SelectsBuilding(const char* CommandLine);
