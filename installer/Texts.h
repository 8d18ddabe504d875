#pragma once
// Every text the installer shows, in each of the pack's languages: one table (TextTable.cpp), a
// row a text, a column a language. Code names a text by its identifier: Text(txConfirm) in the
// language the run has chosen (Language.h), EnglishText(txConfirm) where English is wanted
// whatever the user reads, as in the unattended mode's log, which tools and admins read.
//
// The English column is the one translations of this installer were made from, and is kept word
// for word, odd spots and all: the window's title says "Intstallation", OK's access key is its K,
// the label's key has no control to pass the focus to, the caption "Portuguese " ends with a
// blank, the not-installed text ends without a full stop, and the running-client text is the one
// message that does not break its two sentences with "\r". The damaged-download text, the rights
// texts and the uninstall's came later and follow the same manner. The other columns are written
// as a speaker of each language would write them, in the words Windows uses there; their access
// keys are unique within the window.

// The columns, in the order of the pack's languages.
enum TLanguage {
  lgEnglish, lgGerman, lgDutch, lgFrench, lgItalian, lgNorwegian, lgSpanish, lgSwedish, lgFinnish,
  lgPortuguese, lgBrazilian, lgDanish,
  LanguageCount
};

// The rows.
enum TTextId {
  // The window: its title, the label over the folder, the group box of the speller languages,
  // the two buttons, and the title it shows while the run asks and installs.
  txWindowCaption, txDirLabel, txLanguagesGroup, txOK, txCancel, txExtracting,
  // The check boxes, in the order of the component table's rows (BoxText).
  txInterfaceBox, txBritishBox, txDutchBox, txFrenchBox, txGermanBox, txItalianBox, txNorwegianBox,
  txSpanishBox, txSwedishBox, txFinnishBox, txPortugueseBox, txBrazilianBox, txDanishBox,
  // The boxes' captions, by their kind.
  txInformation, txError,
  // The installing mode's boxes, shared by the window's run and the worker's.
  txNotInstalled, txConfirm, txRunning, txCompletion, txDamaged, txIncomplete,
  // Ends the incomplete text only where it can help: after a run of this process without
  // administrator rights. A run with them (this process elevated, or its worker) has had them.
  txRunAsAdministrator,
  txNoRights,
  // The uninstall's boxes (LngPack.exe /UNINSTALL). The confirmation and the incomplete text are
  // followed by one line per component or per file left, each after a "\r"; the changed-since
  // text tells of a file changed since the pack put it there (the client updated it, a user
  // edited it).
  txUninstallConfirm, txUninstallProceed, txUninstallRunning, txUninstalled, txUninstallIncomplete,
  txChangedSince, txNotRecorded, txDamagedRecord, txUninstallNoRights,
  // Of a file, or the record's folder, that the uninstaller with administrator rights said it
  // had removed, and had not.
  txStillThere,
  TextCount
};

// The text in the language chosen for this run (English until one is chosen).
const char* Text(TTextId Id);
// The text in English, whatever the run's language.
const char* EnglishText(TTextId Id);
// The text in Language.
const char* TextIn(TLanguage Language, TTextId Id);
// The caption of the check box of the component table's row Row, in the run's language.
const char* BoxText(int Row);

// The run's language; choosing it also gives the boxes their captions in it.
TLanguage RunLanguage();
void SetRunLanguage(TLanguage Language);
