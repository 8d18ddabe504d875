/*
 * Loads the whole list, adds its lines to one archive in order, then saves; an earlier exception
 * skips the save.
 */
#include "installer/Build.h"

#include "archive/ZeroArc.h"
#include "platform/MessageBox.h"
#include "platform/StringList.h"

void BuildPack() {
  try {
    TZeroArchive Archive(ReporterOf<ShowError>());
    {
      TStringList Lines;
      Lines.LoadFromFile("LNGPACK.LST");
      for (int I = 0; I < Lines.Count(); ++I) Archive.Add(Lines.Strings(I));
    }
    Archive.Save("LNGPACK.PCK");
  } catch (...) {
  }
}
