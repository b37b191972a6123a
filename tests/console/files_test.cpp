/*
 * Runs the record-file, item-list, path and deletion services against real files in the temporary
 * directory that the fixture makes current for each test. Most tests lay down bytes with put or
 * create a file through open_record_file, act through a DOS-style path, then check the result from
 * outside with get, fs::file_size or a directory listing. The record tests follow one order: open,
 * set the field list, fill or read the buffer, write, close. Failures are compared as numbers
 * through error_of, so a test can check that a refused call also left file and buffer as they
 * were.
 */
#include "console/files/dos_files.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "files_fixture.h"

using console::Item;
using console::ItemKind;
using files_test::FilesTest;
using test_support::error_of;
namespace fs = std::filesystem;

namespace {

// Every directory on the way to the last name must exist; the last name itself may be missing,
// which is why the failing paths here break at the drive, at a folder or at a forbidden character.
TEST_F(FilesTest, MapPathRejectsOtherDrivesAndMissingDirectories) {
  put("plain", "");
  fs::create_directory("VLR");
  struct Case {
    std::string dos;
    int error;
  };
  // The last path holds a NUL, so its length of 10 is given explicitly; without it the string
  // would end at the NUL and become the valid name VLR\A.
  const Case cases[] = {
      {"D:\\AIRCRAFT.DAT", console::err::disk_not_ready},
      {"a:X", console::err::disk_not_ready},
      {"NOPE\\AIRCRAFT.DAT", console::err::path_not_found},
      {"VLR\\NOPE\\AIRCRAFT.DAT", console::err::path_not_found},
      {"PLAIN\\AIRCRAFT.DAT", console::err::path_not_found},  // a file is not a directory
      {std::string("VLR\\A\0.IDX", 10), console::err::bad_file_name},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dos);
    EXPECT_EQ(error_of([&] { console::map_path(c.dos); }), c.error);
  }
  // Opening maps its path first, so it raises the same two errors as map_path and does not create
  // a file in their place.
  EXPECT_EQ(error_of([] { console::open_record_file("NOPE\\AIRCRAFT.DAT", 236); }),
            console::err::path_not_found);
  EXPECT_EQ(error_of([] { console::open_record_file("D:\\AIRCRAFT.DAT", 236); }),
            console::err::disk_not_ready);
}

// The folder is spelled Db on disk and db in the call, so the new file must land in the existing
// folder rather than under a second spelling.
TEST_F(FilesTest, OpenCreatesAMissingFileEmpty) {
  fs::create_directory("Db");
  auto f = console::open_record_file("db\\RECORD.IDX", 2);
  close_file(f);
  EXPECT_TRUE(fs::is_regular_file("Db/RECORD.IDX"));
  EXPECT_EQ(fs::file_size("Db/RECORD.IDX"), 0u);
}

// Fields 1 and 3 are filled first as fences: the widths 5 + 15 + 5 take up the whole 25-byte
// record, so any spill from field 2 would show in f.buffer.
TEST_F(FilesTest, SetFieldCutsAndPadsWithinItsField) {
  auto f = console::open_record_file("AIRCRAFT.DAT", 25);
  set_field_list(f, {5, 15, 5});
  set_field(f, 1, "AAAAA");
  set_field(f, 3, "ZZZZZ");
  struct Case {
    std::string text, field;
  };
  // Short text is padded with blanks on the right (6 letters and 9 blanks), long text keeps its
  // first 15 characters (up to O), and empty text blanks the field rather than leaving the
  // previous case's content.
  const Case cases[] = {
      {"CESSNA", "CESSNA         "},
      {"ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNO"},
      {"", std::string(15, ' ')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    set_field(f, 2, c.text);
    EXPECT_EQ(field_text(f, 2), c.field);
    EXPECT_EQ(f.buffer, "AAAAA" + c.field + "ZZZZZ");
  }
  // 20 + 6 = 26 bytes do not fit the record of 25.
  EXPECT_EQ(error_of([&] { set_field_list(f, {20, 6}); }), 50);  // wider than the record
  close_file(f);
}

TEST_F(FilesTest, ReadPastTheEndGivesZerosAndLeavesTheFile) {
  // Five bytes in records of two: 01 00, then 07 00, then a lone 09. The count rounds up to 3, and
  // record 2 reads as 7, low byte first.
  put("RECORD.IDX", std::string("\x01\x00\x07\x00\x09", 5));
  auto f = console::open_record_file("RECORD.IDX", 2);
  set_field_list(f, {2});
  EXPECT_EQ(console::records_in_file(f), 3);  // the half record at the end counts
  read_record(f, 2);
  EXPECT_EQ(console::bytes_to_int(field_text(f, 1)), 7);
  read_record(f, 3);  // one byte in the file, one past its end
  EXPECT_EQ(f.buffer, std::string("\x09\x00", 2));
  // Record 5 would start at byte 8, past the end at 5. The buffer must be cleared to zeros, not
  // keep the 09 of the read before.
  read_record(f, 5);
  EXPECT_EQ(f.buffer, std::string(2, '\0'));
  EXPECT_EQ(console::bytes_to_int(field_text(f, 1)), 0);
  EXPECT_EQ(console::records_in_file(f), 3);
  close_file(f);
  // Reading past the end must not lengthen the file.
  EXPECT_EQ(fs::file_size("RECORD.IDX"), 5u);

  auto empty = console::open_record_file("A.IDX", 2);
  EXPECT_EQ(console::records_in_file(empty), 0);
  set_field_list(empty, {2});
  // Record 4 covers bytes 6 and 7, so writing it to an empty file makes 8 bytes, counted as 4
  // records.
  write_record(empty, 4);
  EXPECT_EQ(console::records_in_file(empty), 4);
  close_file(empty);
}

TEST_F(FilesTest, WriteBeyondTheEndLengthensTheFile) {
  auto f = console::open_record_file("AIRCRAFT.DAT", 236);
  set_field_list(f, {20, 216});
  set_field(f, 1, "CESSNA 172");
  set_field(f, 2, "NOTES");
  // The buffer is copied before the write, so the file is compared with exactly what the fields
  // had assembled.
  std::string record = f.buffer;
  write_record(f, 3);
  close_file(f);
  std::string bytes = get("AIRCRAFT.DAT");
  // Record n starts at (n - 1) * 236: record 3 starts at 472 and ends at 708, the new size of the
  // file.
  ASSERT_EQ(bytes.size(), 708u);
  EXPECT_EQ(bytes.substr(472), record);

  // The reopened file replaces the closed one in f and needs its own field list before field_text
  // can be used.
  f = console::open_record_file("AIRCRAFT.DAT", 236);
  set_field_list(f, {20, 216});
  read_record(f, 3);
  EXPECT_EQ(field_text(f, 1), "CESSNA 172          ");
  close_file(f);
}

// Record numbers start at 1. Record 2 is loaded first so that the buffer holds CD, which shows
// that a refused read or write changes neither buffer nor file.
TEST_F(FilesTest, BadRecordNumbersTouchNothing) {
  put("RECORD.IDX", "ABCD");
  auto f = console::open_record_file("RECORD.IDX", 2);
  set_field_list(f, {2});
  read_record(f, 2);
  for (long n : {0L, -1L}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(error_of([&] { read_record(f, n); }), console::err::bad_record_number);
    EXPECT_EQ(error_of([&] { write_record(f, n); }), console::err::bad_record_number);
    EXPECT_EQ(f.buffer, "CD");
  }
  close_file(f);
  EXPECT_EQ(get("RECORD.IDX"), "ABCD");
}

// Field and buffer calls are refused on a closed file just as reads and writes are, and so is a
// second close.
TEST_F(FilesTest, OperationsOnAClosedFileRaise52) {
  auto f = console::open_record_file("RECORD.IDX", 2);
  set_field_list(f, {2});
  close_file(f);
  const std::function<void()> ops[] = {
      [&] { read_record(f, 1); },           [&] { write_record(f, 1); }, [&] { close_file(f); },
      [&] { set_field(f, 1, "X"); },        [&] { field_text(f, 1); },   [&] { set_field_list(f, {2}); },
      [&] { console::records_in_file(f); },
  };
  for (const auto& op : ops) EXPECT_EQ(error_of(op), console::err::bad_file_number);
}

TEST_F(FilesTest, TwoByteIntegersAreLowByteFirst) {
  struct Case {
    int16_t value;
    std::string bytes;
  };
  // 256 is 0x0100 and so is stored as 00 01; -32768 is 0x8000, stored as 00 80. Strings containing
  // a zero byte need the explicit length 2, or they would be cut at it.
  const Case cases[] = {
      {1, std::string("\x01\x00", 2)},   {-1, "\xFF\xFF"},    {0, std::string(2, '\0')},
      {256, std::string("\x00\x01", 2)}, {32767, "\xFF\x7F"}, {-32768, std::string("\x00\x80", 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(console::int_to_bytes(c.value), c.bytes);
    EXPECT_EQ(console::bytes_to_int(c.bytes), c.value);
  }
}

TEST_F(FilesTest, WriteItemsWritesOneLineWithCrLf) {
  const std::vector<Item> items = {std::string("C:\\VLR\\"),
                                   std::string("C:\\VLR\\ADV\\"),
                                   std::string("C:\\FLY\\"),
                                   std::string("C:\\VLR\\AIRPORT\\"),
                                   std::string("C:\\VLR\\AIRCRAFT\\"),
                                   std::string("Wilbur T. Skylander"),
                                   int16_t{15},
                                   int16_t{0},
                                   std::string("(555) 010-0199")};
  put("PARM.OVL", "an older and longer content that must go away entirely\r\n");
  console::write_items("PARM.OVL", items);
  EXPECT_EQ(get("PARM.OVL"),
            "\"C:\\VLR\\\",\"C:\\VLR\\ADV\\\",\"C:\\FLY\\\",\"C:\\VLR\\AIRPORT\\\",\"C:\\VLR\\AIRCRAFT\\\","
            "\"Wilbur T. Skylander\",15,0,\"(555) 010-0199\"\r\n");
  // The kinds must match the written items position by position, as the file itself is only text:
  // quoted strings, bare numbers, commas between them.
  const std::vector<ItemKind> kinds = {ItemKind::text,    ItemKind::text,    ItemKind::text,
                                       ItemKind::text,    ItemKind::text,    ItemKind::text,
                                       ItemKind::integer, ItemKind::integer, ItemKind::text};
  EXPECT_EQ(console::read_items("PARM.OVL", kinds), items);
  // A comma inside quotes belongs to the text and does not separate items.
  console::write_items("P2", {std::string("A,B"), int16_t{-7}});
  EXPECT_EQ(get("P2"), "\"A,B\",-7\r\n");
}

TEST_F(FilesTest, ReadItemsFollowsTheItemSyntax) {
  using K = ItemKind;
  struct Case {
    std::string bytes;
    std::vector<ItemKind> kinds;
    std::vector<Item> items;  // expected when error is 0
    int error = 0;
  };
  // Items may be spread over several lines, blanks around them are dropped, and nothing between
  // two commas is an empty text. Running out of items is an error, also when only the 1A mark is
  // left. 40000 does not fit 16 bits, while both limits, -32768 and 32767, do.
  const Case cases[] = {
      {"\"A,B\",15\r\n", {K::text, K::integer}, {std::string("A,B"), int16_t{15}}},
      {"  \"X\"  ,  -3\r\n", {K::text, K::integer}, {std::string("X"), int16_t{-3}}},
      {"plain text,7", {K::text, K::integer}, {std::string("plain text"), int16_t{7}}},  // no final CR LF
      {"\"A\"\n\"B\"\n", {K::text, K::text}, {std::string("A"), std::string("B")}},      // LF line ends
      {"\"A\"\r\n\"B\"\r\n", {K::text, K::text}, {std::string("A"), std::string("B")}},
      {"\"A\",,\"C\"", {K::text, K::text, K::text}, {std::string("A"), std::string(), std::string("C")}},
      {"\"A\"\r\n", {K::text, K::text}, {}, console::err::input_past_end},
      {"", {K::integer}, {}, console::err::input_past_end},
      {"40000", {K::integer}, {}, 6},
      {"-32768,32767", {K::integer, K::integer}, {int16_t{-32768}, int16_t{32767}}},
      {"\"A\"\r\n\x1a", {K::text, K::text}, {}, console::err::input_past_end},  // DOS end-of-file mark
  };
  for (const Case& c : cases) {
    // PrintToString escapes the line ends and control characters, which keeps the trace readable.
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    put("PARM.OVL", c.bytes);
    if (c.error != 0) {
      EXPECT_EQ(error_of([&] { console::read_items("PARM.OVL", c.kinds); }), c.error);
    } else {
      EXPECT_EQ(console::read_items("PARM.OVL", c.kinds), c.items);
    }
  }
  EXPECT_EQ(error_of([] { console::read_items("MISSING.OVL", {K::text}); }), console::err::file_not_found);
}

TEST_F(FilesTest, FileExistsNeverRaises) {
  put("PARM.OVL", "x");
  fs::create_directory("DIR");
  struct Case {
    std::string dos;
    bool exists;
  };
  // A directory, a missing folder and another drive all give false, although map_path raises an
  // error for the last two. An error escaping from file_exists would fail the test.
  const Case cases[] = {
      {"PARM.OVL", true}, {"parm.ovl", true}, {"NONE.OVL", false},
      {"DIR", false},     {"NOPE\\X", false}, {"D:\\PARM.OVL", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dos);
    EXPECT_EQ(console::file_exists(c.dos), c.exists);
  }
}

TEST_F(FilesTest, DeleteFilesMatchesOrdinaryFilesOnly) {
  fs::create_directory("db");
  // The names cover both cases of the extension, a name starting with a dot and one without an
  // extension; SUB.IDX is a directory that fits the pattern.
  for (const char* name : {"A.IDX", "b.idx", "RECORD.IDX", "AIRCRAFT.DAT", ".hidden.idx", "NOEXT"})
    put(fs::path("db") / name, "x");
  fs::create_directory("db/SUB.IDX");
  console::delete_files("DB\\*.IDX");
  // A set makes the comparison independent of the order in which the directory is listed.
  std::set<std::string> left;
  for (const auto& e : fs::directory_iterator("db")) left.insert(e.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{"AIRCRAFT.DAT", ".hidden.idx", "NOEXT", "SUB.IDX"}));

  // The dot file and the directory are still there but do not count as matches, so the same
  // pattern now finds nothing. In the next call ? stands for one character, which AIRCRAFT does
  // not fit.
  EXPECT_EQ(error_of([] { console::delete_files("DB\\*.IDX"); }), console::err::file_not_found);
  EXPECT_EQ(error_of([] { console::delete_files("DB\\?.DAT"); }), console::err::file_not_found);
  EXPECT_EQ(error_of([] { console::delete_files("NOPE\\*.IDX"); }), console::err::path_not_found);
  console::delete_files("db/AIRCRAFT.???");
  console::delete_files("DB\\*.*");  // a name without an extension matches *.* as under DOS
  left.clear();
  for (const auto& e : fs::directory_iterator("db")) left.insert(e.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{".hidden.idx", "SUB.IDX"}));
  EXPECT_EQ(console::current_drive(), 'C');
}

}  // namespace
