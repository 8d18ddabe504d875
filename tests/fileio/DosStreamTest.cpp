/*
 * Pins how a mode word becomes CreateFile arguments, how a stream opened with such a word behaves
 * on real files in temporary folders, and which texts count as a handle number. The stream tests
 * follow one error state: a failure sets ErrorCode, OSError and ErrorMessage and calls OnError or,
 * when the third constructor argument is true, throws EAbort. The codes are -1 for opening, -2 for
 * reading, -3 for writing and -4 for positioning. A recorded error blocks transfers until a
 * positioning succeeds or SetError(0) clears it. Streams opened for writing mostly share nothing,
 * so scopes close them before the file is opened again.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/TempDir.h"
#include "fileio/Utils.h"
#include "platform/Exceptions.h"

namespace {

// One row of the table below: a mode word and the access, sharing, disposition and flags it must
// give, in the order of TDosOpenParams.
struct ModeCase {
  TDosOpenMode Mode;
  TDosOpenParams Expected;
};

// The rows fix which flag wins when several are set. Writing alone shares nothing, while reading
// shares reading unless omDenyRead is set, and omShareRead overrides that. omCreate beats
// omTruncate, omTruncate beats omOpenAlways, and omCreateNew counts only together with omCreate.
// omRandomAccess beats omSequential, and FILE_ATTRIBUTE_NORMAL stays in even beside other
// attributes.
TEST(DosOpenParams, ModeWordMapsToCreateFileArguments) {
  constexpr DWORD RW = GENERIC_READ | GENERIC_WRITE;
  constexpr DWORD Normal = FILE_ATTRIBUTE_NORMAL;
  const ModeCase Cases[] = {
      {257, {GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, Normal}},
      {35, {RW, 0, OPEN_ALWAYS, Normal}},
      {0, {GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, Normal}},
      {omRead, {GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, Normal}},
      {omWrite, {GENERIC_WRITE, 0, OPEN_EXISTING, Normal}},
      {omWrite | omShareWrite, {GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, Normal}},
      {omWrite | omShareRead, {GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING, Normal}},
      {omRead | omDenyRead, {GENERIC_READ, 0, OPEN_EXISTING, Normal}},
      {omRead | omDenyRead | omShareRead, {GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, Normal}},
      {omTruncate, {GENERIC_READ, FILE_SHARE_READ, TRUNCATE_EXISTING, Normal}},
      {omTruncate | omOpenAlways, {GENERIC_READ, FILE_SHARE_READ, TRUNCATE_EXISTING, Normal}},
      {omCreate, {GENERIC_READ, FILE_SHARE_READ, CREATE_ALWAYS, Normal}},
      {omCreate | omCreateNew, {GENERIC_READ, FILE_SHARE_READ, CREATE_NEW, Normal}},
      {omCreate | omTruncate, {GENERIC_READ, FILE_SHARE_READ, CREATE_ALWAYS, Normal}},
      {omCreate | omCreateNew | omTruncate, {GENERIC_READ, FILE_SHARE_READ, CREATE_NEW, Normal}},
      {omCreateNew, {GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, Normal}},
      {omRandomAccess | omSequential,
       {GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_FLAG_RANDOM_ACCESS | Normal}},
      {omSequential, {GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN | Normal}},
      {omDeleteOnClose | omArchive | omHidden | omReadOnly | omSystem,
       {GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING,
        FILE_FLAG_DELETE_ON_CLOSE | Normal | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN |
            FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM}},
      // Bit 13 and bits 18 to 31 mean nothing.
      {omRead | 0x2000 | 0xFFFC0000u, {GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, Normal}},
  };
  for (const ModeCase& C : Cases) {
    SCOPED_TRACE("mode " + std::to_string(C.Mode));
    const TDosOpenParams P = DosOpenParams(C.Mode);
    EXPECT_EQ(P.Access, C.Expected.Access);
    EXPECT_EQ(P.ShareMode, C.Expected.ShareMode);
    EXPECT_EQ(P.Disposition, C.Expected.Disposition);
    EXPECT_EQ(P.FlagsAndAttributes, C.Expected.FlagsAndAttributes);
  }
}

TEST(DosStream, ReadAccessFollowsTheRequest) {
  TempDir Dir;
  WriteFileBytes(Dir / "f", "x");
  // Each stream is a temporary that is gone at the end of its statement, so this open, which
  // shares nothing, does not refuse the next one.
  EXPECT_FALSE(TDosStream(Dir / "f", omWrite, false).ReadAccess);
  EXPECT_TRUE(TDosStream(Dir / "f", 0, false).ReadAccess);
  EXPECT_TRUE(TDosStream(Dir / "f", 35, false).ReadAccess);
}

TEST(DosStream, MissingFileFailsToOpenWithTheSystemText) {
  TempDir Dir;
  const std::string Name = Dir / "missing.pck";
  // Mode 257 maps to OPEN_EXISTING, so a missing file is an error and is not created.
  TDosStream S(Name, 257, false);
  EXPECT_EQ(S.ErrorCode, -1);
  EXPECT_EQ(S.OSError, ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(S.Handle, INVALID_HANDLE_VALUE);
  // An opening error names the file on the same line; reading, writing and positioning errors put
  // a lone carriage return before the name.
  EXPECT_EQ(S.ErrorMessage, "Could not open file " + Name + "\r\n" + SystemText(ERROR_FILE_NOT_FOUND));
  // A failed stream moves nothing.
  char C;
  EXPECT_EQ(S.Read(&C, 1), 0);
  EXPECT_EQ(S.Write("x", 1), 0);
  EXPECT_FALSE(FileExists(Name));
}

TEST(DosStream, EmptyNameIsRefused) {
  TDosStream S("", 257, false);
  EXPECT_EQ(S.ErrorCode, -1);
}

TEST(DosStream, OpenAlwaysCreatesOrKeepsAndTruncateEmpties) {
  TempDir Dir;
  const std::string Name = Dir / "f.bin";
  {
    TDosStream S(Name, 35, false);
    ASSERT_EQ(S.ErrorCode, 0);
    EXPECT_EQ(S.Size(), 0);
    EXPECT_EQ(S.Write("hello world", 11), 11);
  }
  {
    TDosStream S(Name, 35, false);
    EXPECT_EQ(S.Size(), 11);  // kept until Truncate
    // Truncate cuts at the current position: from 11 bytes at position 5, "hello" remains.
    S.SetPosition(5);
    S.Truncate();
    EXPECT_EQ(S.ErrorCode, 0);
  }
  EXPECT_EQ(ReadFileBytes(Name), "hello");
  {
    TDosStream S(Name, 35, false);
    // A newly opened stream stands at position 0, so here Truncate removes everything.
    S.Truncate();
  }
  EXPECT_EQ(ReadFileBytes(Name), "");
}

TEST(DosStream, SharingFollowsTheTwoModes) {
  TempDir Dir;
  const std::string Name = Dir / "f.bin";
  WriteFileBytes(Name, "abc");
  {
    TDosStream Reader1(Name, 257, false), Reader2(Name, 257, false);
    EXPECT_EQ(Reader1.ErrorCode, 0);
    EXPECT_EQ(Reader2.ErrorCode, 0);
    TDosStream Writer(Name, 35, false);  // readers share reading only
    EXPECT_EQ(Writer.ErrorCode, -1);
    EXPECT_EQ(Writer.OSError, ERROR_SHARING_VIOLATION);
  }
  // Both readers are closed by now; while either was open, this exclusive open would be refused as
  // above.
  TDosStream Writer(Name, 35, false);
  ASSERT_EQ(Writer.ErrorCode, 0);
  TDosStream Reader(Name, 257, false);
  EXPECT_EQ(Reader.ErrorCode, -1);
  EXPECT_EQ(Reader.OSError, ERROR_SHARING_VIOLATION);
}

TEST(DosStream, CreateNewRefusesAnExistingFile) {
  TempDir Dir;
  WriteFileBytes(Dir / "f", "abc");
  // omCreate is needed beside omCreateNew to get CREATE_NEW, which fails on an existing file and
  // leaves its content alone.
  TDosStream S(Dir / "f", omRead | omWrite | omCreate | omCreateNew, false);
  EXPECT_EQ(S.ErrorCode, -1);
  EXPECT_EQ(S.OSError, ERROR_FILE_EXISTS);
  EXPECT_EQ(ReadFileBytes(Dir / "f"), "abc");
}

TEST(DosStream, CreateWithTruncateMakesAnEmptyFileWhetherOrNotOneExisted) {
  TempDir Dir;
  WriteFileBytes(Dir / "old", "abc");
  for (const char* Name : {"old", "new"}) {
    // This pair gives CREATE_ALWAYS, which serves both names; TRUNCATE_EXISTING would fail on
    // "new", which does not exist yet.
    TDosStream S(Dir / Name, omRead | omWrite | omCreate | omTruncate, false);
    EXPECT_EQ(S.ErrorCode, 0) << Name;
    EXPECT_EQ(S.Size(), 0) << Name;
  }
}

TEST(DosStream, AppendStartsAtTheEnd) {
  TempDir Dir;
  WriteFileBytes(Dir / "f", "12345");
  TDosStream S(Dir / "f", omRead | omWrite | omAppend, false);
  EXPECT_EQ(S.Position(), S.Size());
  // Comparing with Size alone would also hold for an emptied file, 0 against 0; the 5 shows that
  // the content was kept.
  EXPECT_EQ(S.Position(), 5);
}

TEST(DosStream, ReadAtTheEndIsNoError) {
  TempDir Dir;
  WriteFileBytes(Dir / "f", "ab");
  TDosStream S(Dir / "f", 257, false);
  char Buf[8];
  // A short read returns what there was, 2 of 8 bytes, and the next returns 0. Neither may set
  // ErrorCode, since that would block later transfers.
  EXPECT_EQ(S.Read(Buf, 8), 2);
  EXPECT_EQ(S.Read(Buf, 8), 0);
  EXPECT_EQ(S.ErrorCode, 0);
}

TEST(DosStream, AFailedReadBlocksTransfersUntilAPositioningSucceeds) {
  TempDir Dir;
  const std::string Name = Dir / "f";
  WriteFileBytes(Name, "abcdef");
  TDosStream S(Name, omWrite | omShareRead, false);  // no read access: ReadFile fails
  ASSERT_EQ(S.ErrorCode, 0);
  int Notified = 0;
  std::string Seen;
  S.OnError = [&](TDosStream& Sender, const std::string& Msg) {
    EXPECT_EQ(&Sender, &S);
    Seen = Msg;
    ++Notified;
  };
  char Buf[4];
  EXPECT_EQ(S.Read(Buf, 4), 0);
  EXPECT_EQ(S.ErrorCode, -2);
  EXPECT_EQ(S.OSError, ERROR_ACCESS_DENIED);
  EXPECT_EQ(S.ErrorMessage,
            "An error occurred while reading file\r" + Name + "\r\n" + SystemText(ERROR_ACCESS_DENIED));
  EXPECT_EQ(Seen, S.ErrorMessage);
  EXPECT_EQ(Notified, 1);

  EXPECT_EQ(S.Write("XY", 2), 0);  // refused without a system call
  S.SetPosition(0);
  EXPECT_EQ(S.ErrorCode, 0);
  EXPECT_EQ(S.ErrorMessage, "");
  EXPECT_EQ(S.OSError, ERROR_ACCESS_DENIED);  // never cleared
  EXPECT_EQ(S.Write("XY", 2), 2);
  EXPECT_EQ(Notified, 1);  // clearing notifies nobody
  // The write at position 0 left the position at 2, so the six bytes "abcdef" are cut down to
  // "XY".
  S.Truncate();
  EXPECT_EQ(S.ErrorCode, 0);
  EXPECT_EQ(S.Size(), 2);
}

TEST(DosStream, FailedPositioningRecordsAndSeekReturnsMinusOne) {
  TempDir Dir;
  WriteFileBytes(Dir / "f", "abc");
  TDosStream S(Dir / "f", 257, false);
  EXPECT_EQ(S.Seek(-10, 0), -1);
  EXPECT_EQ(S.ErrorCode, -4);
  // rfind with start 0 finds only a match at the very beginning, so this checks the prefix and
  // leaves the system's text open.
  EXPECT_EQ(S.ErrorMessage.rfind("Error of setting position in file\r" + Dir / "f" + "\r\n", 0), 0u);
  EXPECT_EQ(S.Seek(1, 0), 1);
  EXPECT_EQ(S.ErrorCode, 0);
  // The second argument is the origin: 1 counts from the current position, 1 + 1 = 2, and 2 from
  // the end, which is 3 here.
  EXPECT_EQ(S.Seek(1, 1), 2);
  EXPECT_EQ(S.Seek(0, 2), 3);
}

TEST(DosStream, SetErrorZeroClearsSilently) {
  TempDir Dir;
  int Notified = 0;
  TDosStream S(Dir / "missing", 257, false);
  // The handler is attached after the failed opening, so it counts only what the SetError calls
  // below report.
  S.OnError = [&](TDosStream&, const std::string&) { ++Notified; };
  S.SetError(0);
  EXPECT_EQ(S.ErrorCode, 0);
  EXPECT_EQ(S.ErrorMessage, "");
  S.SetError(0);
  EXPECT_EQ(Notified, 0);
  S.SetError(-3);  // an outside caller may record an error, which notifies
  EXPECT_EQ(Notified, 1);
  EXPECT_EQ(S.ErrorMessage.rfind("An error occurred while writing file\r", 0), 0u);
}

TEST(DosStream, RaiseOnErrorAbortsSilently) {
  TempDir Dir;
  // With the last argument true the constructor itself throws, so a caller never holds a stream
  // that failed to open.
  EXPECT_THROW(TDosStream(Dir / "missing", 257, true), EAbort);
  WriteFileBytes(Dir / "f", "abc");
  TDosStream S(Dir / "f", 257, true);
  EXPECT_THROW(S.Seek(-1, 0), EAbort);
  try {
    Abort();
  } catch (const EAbort& E) {
    EXPECT_STREQ(E.what(), "Operation aborted");
  }
}

TEST(DosStream, AdoptsAHandleNamedAfterCodeZeroAndLeavesItOpen) {
  TempDir Dir;
  WriteFileBytes(Dir / "f", "adopted");
  HANDLE H =
      CreateFileA((Dir / "f").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(H, INVALID_HANDLE_VALUE);
  const auto Number = static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(H));
  char Hex[32];
  snprintf(Hex, sizeof Hex, "%llx", Number);
  for (const std::string& Text : {std::to_string(Number), "  +" + std::to_string(Number),
                                  "$" + std::string(Hex), "0X" + std::string(Hex), "x" + std::string(Hex)}) {
    SCOPED_TRACE(Text);
    {
      // A leading zero character marks the rest of the name as a handle number. It is built as a
      // counted string because a literal would end at that character.
      TDosStream S(std::string(1, '\0') + Text, 257, false);
      ASSERT_EQ(S.ErrorCode, 0);
      EXPECT_EQ(S.Handle, H);
      // The rounds share one handle and so one file position; without this, the second round would
      // start at the end, where the first left it, and read nothing.
      S.SetPosition(0);
      char Buf[7];
      EXPECT_EQ(S.Read(Buf, 7), 7);
    }
    DWORD Flags;
    // GetHandleInformation fails on a closed handle, so success shows that the stream's destructor
    // left the handle to its owner.
    EXPECT_TRUE(GetHandleInformation(H, &Flags)) << "the adopted handle was closed";
  }
  CloseHandle(H);
  for (const std::string& Text : {std::string(), std::string("abc"), std::string("12x"), std::string("0x"),
                                  std::string("$"), std::string("-")}) {
    TDosStream S(std::string(1, '\0') + Text, 257, false);
    EXPECT_EQ(S.ErrorCode, -1) << Text;
    EXPECT_EQ(S.Handle, INVALID_HANDLE_VALUE) << Text;
  }
}

// Leading blanks, one sign and a hexadecimal prefix ($, x or 0x in either case) are accepted, so
// "$fF" is 15 * 16 + 15 = 255. Trailing blanks, a prefix without digits and a number too large for
// 64 bits are refused.
TEST(ParseHandleNumber, AcceptsOnlyAWholeNumber) {
  const struct {
    const char* Text;
    bool Ok;
    int64_t Value;
  } Cases[] = {
      {"123", true, 123}, {"  -5", true, -5},
      {"$fF", true, 255}, {"0x10", true, 16},
      {"X1a", true, 26},  {"+0", true, 0},
      {"", false, 0},     {" ", false, 0},
      {"1 ", false, 0},   {"0x", false, 0},
      {"12a", false, 0},  {"$g", false, 0},
      {"--1", false, 0},  {"99999999999999999999", false, 0},
  };
  for (const auto& C : Cases) {
    int64_t V = 0;
    EXPECT_EQ(ParseHandleNumber(C.Text, V), C.Ok) << C.Text;
    // The value is compared only on success; what a refused text leaves in V is not pinned.
    if (C.Ok) {
      EXPECT_EQ(V, C.Value) << C.Text;
    }
  }
}

}  // namespace
