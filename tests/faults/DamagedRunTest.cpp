// The real LngPack.exe over damaged packs, driven from another process: each run shows the
// window with exactly the components whose members were listed, or closes by itself without
// a word when nothing was listed; an installation over the damage shows one box per member
// that cannot come out, installs the rest whole and then, the pack kept, says it is
// incomplete; every run ends with exit code 0 in time.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "DamagedPacks.h"
#include "Driver.h"
#include "Fixture.h"

namespace {

using namespace packgen;

// The components in the order the installation walks them: the last three of the table
// come in reverse.
std::vector<Component> InstallOrder() {
  std::vector<Component> Order = Components();
  std::reverse(Order.end() - 3, Order.end());
  return Order;
}

struct Expected {
  std::vector<std::string> Boxes;                          // error texts, in order
  std::vector<std::pair<std::string, std::string>> Files;  // path, bytes
  std::vector<std::string> Absent;                         // paths left without a file
};

// What installing every offered component must do, from the pack's bytes alone.
Expected Install(const std::string& Bytes, const std::vector<Listed>& Catalogue, const Stage& S) {
  Expected E;
  for (const Component& C : InstallOrder()) {
    if (std::none_of(C.Members.begin(), C.Members.end(),
                     [&](const std::string& M) { return Lookup(Catalogue, M) != nullptr; }))
      continue;
    const std::string Dir = S.Client() + (C.Speller ? "Speller\\" : "");
    for (const std::string& M : C.Members) {
      const Listed* L = Lookup(Catalogue, M);
      if (!L) {
        E.Boxes.push_back("Could not find file " + M + " in archive");
      } else if (!DataWhole(*L, Bytes.size())) {
        E.Boxes.push_back("Error writing file " + Dir + M);
        E.Absent.push_back(Dir + M);
      } else {
        E.Files.push_back({Dir + M, Bytes.substr(L->DataOffset, L->DataSize)});
      }
    }
  }
  return E;
}

struct Figures {
  int Runs = 0, WindowShown = 0, ClosedByItself = 0, Installed = 0;
  int Crashes = 0, Hangs = 0, LeftBehind = 0;
};

TEST_F(BlackBox, DamagedPacksShowTheWindowOrCloseAndAlwaysEnd) {
  const char* Env = std::getenv("FLT_BLACKBOX_PACKS");
  const int Count = Env && *Env ? std::atoi(Env) : 30;
  Figures F;
  int Faults[FaultKinds] = {};
  // A few cuts of one valid pack (inside the first header, after the interface's header,
  // inside its data, inside the last header), then generated packs.
  std::vector<DamagedPack> Packs;
  for (const size_t Cut : {0, 4, 283, 284 + 20, 2 * 284 + 40 + 100}) {
    DamagedPack P;
    P.Faults = {Fault::Cut};
    P.Bytes = SweepPack().substr(0, Cut);
    Packs.push_back(P);
  }
  for (int I = 0; I < Count; ++I) Packs.push_back(MakeDamagedPack(7000 + static_cast<uint64_t>(I)));
  for (size_t I = 0; I < Packs.size(); ++I) {
    const DamagedPack& P = Packs[I];
    SCOPED_TRACE(P.Seed ? P.Describe() : "prefix of " + std::to_string(P.Bytes.size()) + " bytes");
    for (Fault K : P.Faults) ++Faults[static_cast<int>(K)];
    const std::vector<Listed> Catalogue = ExpectedCatalogue(P.Bytes);
    Stage S;
    Registry.SetExePath(S.ClientExe());
    WriteFileBytes(S.Pack(), P.Bytes);
    ++F.Runs;
    DWORD Code = 0;
    try {
      Installer Run(S.Installer(), "", S.Setup());
      if (Catalogue.empty()) {
        ++F.ClosedByItself;
        Code = Run.Exit();  // fails on any box: damage reads as an empty pack, silently
      } else {
        ++F.WindowShown;
        const HWND Main = Run.MainWindow();
        bool Any = false;
        for (const Component& C : Components()) {
          const bool Offered = std::any_of(C.Members.begin(), C.Members.end(), [&](const std::string& M) {
            return Lookup(Catalogue, M) != nullptr;
          });
          EXPECT_EQ(FindControl(Main, "Button", C.Caption).Enabled, Offered) << C.Caption;
          if (Offered && C.Speller) Run.Toggle(C.Caption);
          Any = Any || Offered;
        }
        if (!Any || I % 3 == 0) {
          Run.CloseBox();
          Code = Run.Exit();
        } else {
          ++F.Installed;
          const Expected E = Install(P.Bytes, Catalogue, S);
          Run.Click("O&K");
          Run.Answer(Run.NextBox(), IDOK);  // the confirmation
          std::vector<std::string> Shown;
          Box Last;
          for (;;) {
            Last = Run.NextBox();
            if (Last.Text == CompleteText || Last.Text == IncompleteText) break;
            Run.Answer(Last, IDOK);
            Shown.push_back(Last.Text);
            if (Shown.size() > E.Boxes.size()) break;
          }
          EXPECT_EQ(Shown, E.Boxes);
          // A run that lost a member keeps the pack and hands nothing over; a whole one does.
          if (E.Boxes.empty()) {
            EXPECT_EQ(Last.Text, CompleteText);
            Run.Answer(Last, IDOK);
            Code = Run.Exit();
            EXPECT_FALSE(FileExists(S.Pack()));
          } else {
            Code = ExpectIncompleteEnd(Run, Last, Main, S, P.Bytes, S.Client());
          }
          for (const auto& [Path, Data] : E.Files)
            EXPECT_TRUE(FileExists(Path) && ReadFileBytes(Path) == Data) << Path;
          for (const std::string& Path : E.Absent) {
            F.LeftBehind += FileExists(Path);
            EXPECT_FALSE(FileExists(Path)) << Path;
          }
        }
      }
    } catch (const std::exception& X) {
      // The driver bounds every wait; what it finds on the screen tells a hang from a crash
      // dialog, and either fails the run.
      ++F.Hangs;
      ADD_FAILURE() << X.what();
      continue;
    }
    EXPECT_EQ(Code, 0u);
    F.Crashes += Code != 0;
  }
  std::printf(
      "black-box damaged packs: %d runs, %d showed the window (%d installed), %d closed by themselves\n",
      F.Runs, F.WindowShown, F.Installed, F.ClosedByItself);
  std::printf("faults injected by kind:");
  for (int K = 0; K < FaultKinds; ++K)
    std::printf("%s %s %d", K ? "," : "", FaultName(static_cast<Fault>(K)), Faults[K]);
  std::printf("\ncrashes (exit code not 0) %d, hangs or unexpected screens %d, files left behind %d\n",
              F.Crashes, F.Hangs, F.LeftBehind);
  std::fflush(stdout);
}

}  // namespace
