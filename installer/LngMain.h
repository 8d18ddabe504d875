#pragma once
// The installer's one window: start-up, component choice, installation run and pack building.
#include <memory>
#include <span>
#include <string>

#include "archive/ZeroArc.h"
#include "platform/Forms.h"

class TxForm : public TForm {
public:
  TxForm();
  ~TxForm() override;

  TEdit eDir;
  TLabel Label1;
  TGroupBox GroupBox1;
  TCheckBox cbGerman;
  TCheckBox cbDutch;
  TCheckBox cbFrench;
  TCheckBox cbItalian;
  TButton bOK;
  TButton bCancel;
  TCheckBox cbInterface;
  TCheckBox cbEnglish;
  TCheckBox cbNorwegian;
  TCheckBox cbSpanish;
  TCheckBox cbSwedish;
  TCheckBox cbFinnish;
  TCheckBox cbPortuguese;
  TCheckBox cbBrazilian;
  TCheckBox cbDanish;

  std::unique_ptr<TZeroArchive> Archive;
  std::string ExePath;

  void FormShow(TObject* Sender);
  void bOKClick(TObject* Sender);
  void bCancelClick(TObject* Sender);

  // Enables the box of every component the pack holds; the interface starts checked when present.
  void ScanComponents();
  void CheckComponent(std::span<const char* const> Names, TCheckBox& Box);
  // False when a member of a ticked component did not go in; Extract has said why.
  bool ExtractComponent(const char* const* Members, int Count, TCheckBox& CheckBox,
                        const std::string& SubDir);
};

// True when the first parameter of CommandLine, letters a to z upper-cased, is "/MAKE".
bool SelectsBuilding(const char* CommandLine);
