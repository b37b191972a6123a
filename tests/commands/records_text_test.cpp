// Values as the form stores them, the checks of an import in both formats, and the export formats.
#include "commands/records_text.h"

#include <gtest/gtest.h>

namespace {

using commands::Format;

// Checks the one conversion from UTF-8 input to stored bytes of code page 437: trimming, upper
// case, the width limit and the refusals. The width counts characters and not bytes, so an ü takes
// one place though it is two bytes in UTF-8.
TEST(StoredValue, StoresWhatTheFormStoresAndRefusesTheRest) {
  // A row expects either stored bytes or a refusal. An empty refusal means the value is taken,
  // which lets the empty input with empty bytes stand for a valid blank value.
  struct Case {
    std::string input;
    int width;
    std::string bytes;    // when stored
    std::string refusal;  // the start of the reason, when refused
  };
  // Ü becomes code 9A and ½ becomes AB. The literal is split after \x9A because the B that follows
  // is a hex digit and would be read into the escape. In müller the ü stays small, as code 81.
  const Case cases[] = {
      {"Cessna 172", 20, "CESSNA 172", ""},
      {"  2 ", 2, "2", ""},  // blanks trimmed before the width counts
      {"", 5, "", ""},
      {"Überflieger ½", 15,
       "\x9A"
       "BERFLIEGER \xAB",
       ""},  // only a..z change case
      {"müller", 10, "M\x81LLER", ""},
      {"\xC2\xA0x\xC2\xA0", 5, "\xFFX\xFF", ""},  // NBSP is code 255, not a blank
      {"abcdef", 5, "", "6 characters, the field holds 5"},
      {"a\tb", 5, "", "control character U+0009"},
      {"a\r\nb", 9, "", "control character U+000D"},
      {"\xC2\x85", 5, "", "control character U+0085"},
      {"€", 5, "", "U+20AC is not a character of code page 437"},
      {"☺x♥", 5, "\x01X\x03", ""},                // the symbols an export writes for control codes
      {" ☺ ⌂ ", 5, "\x01 \x7F", ""},              // blanks trimmed, the symbols kept
      {"β", 5, "", "U+03B2 is not a character"},  // no look-alike for sharp s
      {"\xFF", 5, "", "not valid UTF-8"},
      {"\xC0\xAF", 5, "", "not valid UTF-8"},  // overlong
      {"\xE2\x82", 5, "", "not valid UTF-8"},  // cut short
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.input));
    const commands::StoredValue v = commands::stored_value(c.input, c.width);
    if (c.refusal.empty()) {
      EXPECT_EQ(v.refusal, "");
      EXPECT_EQ(v.bytes, c.bytes);
    } else {
      // Compares only as much as the row gives, so a reason may go on after the part fixed here.
      EXPECT_EQ(v.refusal.substr(0, c.refusal.size()), c.refusal);
    }
  }
}

TEST(ExportedValue, DropsTrailingBlanksAndGivesUtf8ThatImportsAsTheSameCodes) {
  // Only trailing blanks are padding. The two in front belong to the stored value and are
  // exported, although an import would trim them.
  EXPECT_EQ(commands::exported_value("  M\x9ALLER   "), "  MÜLLER");
  EXPECT_EQ(commands::exported_value("     "), "");
  // The length is given because a literal would otherwise end at its zero byte. Code 0 is exported
  // as a blank, so it does not come back as itself and the loop below starts at 1.
  EXPECT_EQ(commands::exported_value(std::string("A\0B", 3)), "A B");
  EXPECT_EQ(commands::exported_value("\x01\x15\x1E\x7F"), "☺§▲⌂");
  // Every code but the blank comes back as itself, in a value and alone (at both of its ends); a..z
  // come back in upper case, as the form stores them.
  for (int code = 1; code < 256; ++code) {
    // The blank is the exception because, standing alone, it is trimmed away in both directions.
    if (code == ' ') continue;
    // The code expected back: for a, 97 less 32 gives 65, which is A. Codes outside a to z, the
    // accented letters among them, are expected unchanged.
    const auto b = static_cast<char>(code >= 'a' && code <= 'z' ? code - 32 : code);
    const std::string byte(1, static_cast<char>(code));
    for (const std::string& stored : {"X" + byte + "X", byte}) {
      // Width 3 is enough for X, the character and X. A control code's symbol such as ☺ takes
      // three bytes in UTF-8, so a width counted in bytes would refuse the value here.
      const commands::StoredValue v = commands::stored_value(commands::exported_value(stored), 3);
      EXPECT_EQ(v.refusal, "") << code;
      EXPECT_EQ(v.bytes, stored.size() == 1 ? std::string(1, b) : "X" + std::string(1, b) + "X") << code;
    }
  }
}

// Turns the refusals into lines of the form "line:column reason", so a whole list can be compared
// at once. Column 0 marks a problem of the row as a whole.
std::vector<std::string> refusals(const commands::ImportedRows& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows.refusals)
    out.push_back(std::to_string(r.at.line) + ":" + std::to_string(r.at.column) + " " + r.what);
  return out;
}

// Plays an empty data base: read_import asks such a function about record numbers, and here all of
// them are free.
bool none_in_use(int) {
  return false;
}

TEST(ReadImport, TakesColumnsInAnyOrderAndBlanksForMissingOnes) {
  const auto rows =
      commands::read_import("engines,aircraft\r\n2,baron\r\n,\"piper, cub\"\r\n", Format::csv, none_in_use);
  EXPECT_TRUE(rows.refusals.empty());
  ASSERT_EQ(rows.records.size(), 2u);
  EXPECT_EQ(rows.records[0].record.fields[0], "BARON");
  EXPECT_EQ(rows.records[0].record.fields[1], "2");
  EXPECT_EQ(rows.records[1].record.fields[0], "PIPER, CUB");
  EXPECT_EQ(rows.records[1].record.fields[2], "");
  // 0 stands for a number that was not given. The records are read without being assigned one
  // here.
  EXPECT_EQ(rows.records[1].number, 0);
  EXPECT_EQ(rows.lines, (std::vector<long>{2, 3}));
}

TEST(ReadImport, ReportsEveryRefusedValueWithItsPlace) {
  const auto in_use = [](int n) { return n == 2; };
  const std::string csv =
      "number,aircraft,year\r\n"
      "2,ok,1970\r\n"
      "5,this name is far too long,19x\r\n"
      "5,dup,\r\n"
      "x7,a\tb,\r\n"
      "1,a,\r\n"
      "9,short\r\n";
  EXPECT_EQ(
      refusals(commands::read_import(csv, Format::csv, in_use)),
      (std::vector<std::string>{
          "2:1 number: record 2 is in use in the data base",
          "3:3 aircraft: 25 characters, the field holds 20", "4:1 number: 5 is given twice (first on line 3)",
          "5:1 number: not a record number", "5:4 aircraft: control character U+0009",
          "6:1 number: 1 is not a record number (2..9999)", "7:0 2 fields, the header names 3"}));
}

TEST(ReadImport, RefusesAHeaderWithUnknownOrRepeatedColumns) {
  // Column names must match exactly, so Engines with a capital is unknown. The second aircraft
  // starts at column 18, after 8 letters, a comma, 7 letters and a comma. With such a header the
  // data row gets no complaints of its own.
  EXPECT_EQ(
      refusals(commands::read_import("aircraft,Engines,aircraft\r\nx,1,y\r\n", Format::csv, none_in_use)),
      (std::vector<std::string>{"1:10 \"Engines\": unknown column",
                                "1:18 aircraft: the column is named twice"}));
}

// The given numbers are free and given once, so the rows that go short are those without a number:
// they take the numbers left in the order of the text, and each one past them is a problem.
TEST(ReadImport, MoreRecordsThanFreeNumbersRefusesTheRowsWithoutANumberLeftOver) {
  const auto two_free = [](int n) { return n != 7 && n != 8; };
  EXPECT_EQ(
      refusals(commands::read_import("aircraft,number\r\na,\r\nb,8\r\nc,\r\nd,\r\n", Format::csv, two_free)),
      (std::vector<std::string>{
          "4:0 number: no free record number is left for this record (4 records to add, 2 "
          "numbers free)",
          "5:0 number: no free record number is left for this record (4 records to add, 2 "
          "numbers free)"}));
  // Every number but one given after a row without one: that row is the one left over, not the last.
  std::string csv = "number,aircraft\r\n,first\r\n";
  // Gives out all 9998 numbers from 2 to 9999 by name, after a first row that has none. With 9999
  // records in all, exactly one is too many.
  for (int n = 2; n <= 9999; ++n) csv += std::to_string(n) + ",plane\r\n";
  EXPECT_EQ(
      refusals(commands::read_import(csv, Format::csv, none_in_use)),
      (std::vector<std::string>{"2:0 number: no free record number is left for this record (9999 records "
                                "to add, 9998 numbers free)"}));
  // Rows whose numbers are refused need no other: each says only that.
  const auto full = [](int) { return true; };
  EXPECT_EQ(refusals(commands::read_import("number,aircraft\r\n7,a\r\n8,b\r\n", Format::csv, full)),
            (std::vector<std::string>{"2:1 number: record 7 is in use in the data base",
                                      "3:1 number: record 8 is in use in the data base"}));
}

TEST(ReadImport, NamesAScreenfulOfTheRowsLeftOverAndCountsTheRest) {
  // 10100 rows without a number, then one that takes 9999: 9997 numbers for the 10100, the last 103
  // go short.
  std::string csv = "number,aircraft\r\n";
  for (int i = 0; i < 10100; ++i) csv += ",plane\r\n";
  csv += "9999,last\r\n";
  const auto rows = commands::read_import(csv, Format::csv, none_in_use);
  const std::vector<std::string> listed = refusals(rows);
  ASSERT_EQ(listed.size(), commands::listed_refusals);
  const std::string what =
      " number: no free record number is left for this record (10101 records to add, 9998 "
      "numbers free)";
  for (std::size_t i = 0; i < listed.size(); ++i)
    EXPECT_EQ(listed[i], std::to_string(9999 + i) + ":0" + what);
  // The list is cut at listed_refusals, but the count goes on: 10100 rows less 9997 numbers leaves
  // 103.
  EXPECT_EQ(rows.problems(), 103);

  // However long the input, it keeps no more records than the data base has free numbers, and lists
  // no more than a screenful of problems, the shortage among them.
  csv = "aircraft,year\r\n";
  // The first 150 rows have a year of five characters. Those problems alone would fill the list,
  // which puts the report of the shortage at risk of being crowded out.
  for (int i = 0; i < 12000; ++i) csv += "plane," + std::string(i < 150 ? "19700" : "1970") + "\r\n";
  const auto many = commands::read_import(csv, Format::csv, none_in_use);
  EXPECT_EQ(many.records.size(), 9998u);
  EXPECT_EQ(many.refusals.size(), commands::listed_refusals);
  // 150 years that are too long, plus 12000 rows less 9998 free numbers.
  EXPECT_EQ(many.problems(), 150 + 2002);
  EXPECT_EQ(refusals(many)[98], "100:7 year: 5 characters, the field holds 4");
  EXPECT_EQ(
      refusals(many).back(),
      "10000:0 number: no free record number is left for this record (12000 records to add, 9998 numbers "
      "free)");
}

TEST(ReadImport, ReadsRecordNumbersAlikeWhateverTheirLeadingZeros) {
  const auto rows = commands::read_import(
      "number,aircraft\r\n0007,a\r\n00008,b\r\n000000000009,c\r\n 0 ,d\r\n000010000,e\r\n07,f\r\n",
      Format::csv, none_in_use);
  EXPECT_EQ(refusals(rows), (std::vector<std::string>{"5:1 number: 0 is not a record number (2..9999)",
                                                      "6:1 number: 10000 is not a record number (2..9999)",
                                                      "7:1 number: 7 is given twice (first on line 2)"}));
  // Only the first three records matter here. How many are kept once rows have been refused is
  // left open, so the size is checked just enough to make the indexes below valid.
  ASSERT_GE(rows.records.size(), 3u);
  EXPECT_EQ(rows.records[0].number, 7);
  EXPECT_EQ(rows.records[1].number, 8);
  EXPECT_EQ(rows.records[2].number, 9);
}

TEST(ReadImport, SkipsAndCountsRowsWhoseFieldsAreAllEmpty) {
  const auto csv =
      commands::read_import("aircraft,number\r\na,\r\n,\r\n  , \r\n,,,\r\nb,\r\n", Format::csv, none_in_use);
  EXPECT_TRUE(csv.refusals.empty());
  EXPECT_EQ(csv.records.size(), 2u);
  EXPECT_EQ(csv.lines, (std::vector<long>{2, 6}));
  EXPECT_EQ(csv.empty_rows, 3);
  // The first two objects are the empty ones, since null and "" both give no value. An unknown
  // name is a problem even with an empty value, so the last object is refused and not counted as
  // empty.
  const auto json = commands::read_import(
      "[{}, {\"aircraft\": \"\", \"number\": null}, {\"model\": \"x\"}, {\"colour\": \"\"}]", Format::json,
      none_in_use);
  EXPECT_EQ(refusals(json), (std::vector<std::string>{"1:67 \"colour\": unknown column"}));
  EXPECT_EQ(json.empty_rows, 2);
}

TEST(ReadImport, TakesJsonNumbersAndLiteralsAsTheTextTheyAreWrittenAs) {
  // Numbers are kept as they are spelled and not computed: 1e3 does not become 1000, and -0 keeps
  // its sign. Null is the exception among the literals and gives an empty field.
  const auto rows = commands::read_import(
      "[{\"number\": 12, \"engines\": 2, \"cruise\": 12.5, \"year\": 1e3, \"smoh\": -0, \"useful_cargo\": "
      "true,"
      " \"model\": false, \"avionics\": null, \"fuel_capacity\": 1E+2}]",
      Format::json, none_in_use);
  ASSERT_EQ(refusals(rows), std::vector<std::string>{});
  ASSERT_EQ(rows.records.size(), 1u);
  const auto& f = rows.records[0].record.fields;
  EXPECT_EQ(rows.records[0].number, 12);
  EXPECT_EQ(f[1], "2");
  EXPECT_EQ(f[10], "12.5");
  EXPECT_EQ(f[7], "1E3");  // stored as the form stores the text: a..z in upper case
  EXPECT_EQ(f[5], "-0");
  EXPECT_EQ(f[13], "TRUE");
  EXPECT_EQ(f[2], "FALSE");
  EXPECT_EQ(f[8], "");
  EXPECT_EQ(f[9], "1E+2");
  // A record number has to be written in plain digits, so 7.0 is refused although its value is 7.
  // The column is that of the value: in the first object the 7 is character 13.
  EXPECT_EQ(refusals(commands::read_import("[{\"number\": 7.0}, {\"number\": true}, {\"number\": 123456}]",
                                           Format::json, none_in_use)),
            (std::vector<std::string>{"1:13 number: not a record number", "1:30 number: not a record number",
                                      "1:48 number: 123456 is not a record number (2..9999)"}));
}

TEST(ReadImport, AnInputThatIsNotUtf8IsOneProblemAtItsLine) {
  const std::string utf16 = "1:1 line is not UTF-8 (the file looks like UTF-16; save it as UTF-8)";
  struct Case {
    Format format;
    std::string input;
    std::vector<std::string> refusals;
  };
  // The inputs with zero bytes are given a length, or the string would end at the first of them.
  // Two of these have no byte order mark and must still be recognised as UTF-16.
  const Case cases[] = {
      {Format::csv, std::string("\xFF\xFEn\0u\0m\0\r\0\n\0", 12), {utf16}},
      {Format::csv, std::string("\xFE\xFF\0n\0u\0m", 8), {utf16}},
      {Format::csv, std::string("a\0i\0r\0c\0r\0a\0f\0t\0\r\0\n\0x\0\r\0\n\0", 26), {utf16}},
      {Format::json, std::string("\xFF\xFE[\0{\0}\0]\0", 10), {utf16}},
      {Format::json, std::string("[\0{\0}\0]\0", 8), {utf16}},
      // Latin-1: the header, or each row once, at its first byte that is not UTF-8.
      {Format::csv,
       "aircraft,mod\xE8le,year\r\nx,y,z\r\n",
       {"1:13 line is not UTF-8 (byte \\xe8; save the file as UTF-8)"}},
      {Format::csv,
       "aircraft,model\r\nCaf\xE9,\"\"\"x\xE9\xE9\"\r\nok,ok\r\nb,\"x\r\n\xFC\"\r\n",
       {"2:4 line is not UTF-8 (byte \\xe9; save the file as UTF-8)",
        "5:1 line is not UTF-8 (byte \\xfc; save the file as UTF-8)"}},
      {Format::csv,
       "model\r\n\"\"\"x\xE9\"\r\n",
       {"2:5 line is not UTF-8 (byte \\xe9; save the file as UTF-8)"}},
      {Format::json,
       "[{\"aircraft\": \"ok\"},\n {\"aircraft\": \"caf\xE9\"}]",
       {"2:19 line is not UTF-8 (byte \\xe9; save the file as UTF-8)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.input));
    EXPECT_EQ(refusals(commands::read_import(c.input, c.format, none_in_use)), c.refusals);
  }
}

TEST(ReadImport, SaysTheSeparatorMustBeACommaAndReadsOnAfterASyntaxError) {
  // One message for the whole input: with the wrong separator the rows are not judged, since
  // complaints about them would only hide the cause.
  EXPECT_EQ(refusals(commands::read_import("aircraft;model\r\nx;y\r\n", Format::csv, none_in_use)),
            (std::vector<std::string>{
                "1:1 the header is one column with \";\" in it: the separator must be a comma"}));
  EXPECT_EQ(refusals(commands::read_import("aircraft\tmodel\r\nx\ty\r\n", Format::csv, none_in_use)),
            (std::vector<std::string>{
                "1:1 the header is one column with \"\\x09\" in it: the separator must be a comma"}));
  EXPECT_EQ(refusals(commands::read_import("aircraft,year\r\na\"b,1970\r\nc,19x\r\n\"d\"e,1\r\nf,toolong\r\n",
                                           Format::csv, none_in_use)),
            (std::vector<std::string>{"2:2 a double quote in a field that does not start with one",
                                      "4:4 text after the closing double quote of a field",
                                      "5:3 year: 7 characters, the field holds 4"}));
}

TEST(ReadImport, QuotesEveryByteOfTheInputVisibly) {
  struct Case {
    Format format;
    std::string input;
    std::string refusal;
  };
  // The third literal is split because the 1 after \x9B is a hex digit. For an unknown JSON name
  // the place given is that of its value, so the [1] puts the first JSON row at column 16; a CSV
  // header gives the place of the name.
  const Case cases[] = {
      {Format::csv, "aircraft,\x1b[2J\r\n", "1:10 \"\\x1b[2J\": unknown column"},
      {Format::csv, std::string("aircraft,a\0b\x7f\r\n", 15), "1:10 \"a\\x00b\\x7f\": unknown column"},
      {Format::csv,
       "\"a\rb\",\xC2\x9B"
       "1m\r\n",
       "1:1 \"a\\x0db\": unknown column"},
      {Format::json, "[{\"\\u001b[2J\": [1]}]", "1:16 \"\\x1b[2J\": unknown column"},
      {Format::json, "[{\"\\u0000\\r\\u007f\": 1}]", "1:21 \"\\x00\\x0d\\x7f\": unknown column"},
      {Format::json, "[\x1b[2J]",
       "1:2 JSON syntax error while parsing value - invalid literal; last read: '[<U+001B>'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.input));
    const auto r = refusals(commands::read_import(c.input, c.format, none_in_use));
    // Must stop the test here, because r[0] on an empty list would be undefined behaviour.
    ASSERT_FALSE(r.empty());
    EXPECT_EQ(r[0], c.refusal);
    // Goes through all the refusals, not just the first. The cast matters where char is signed:
    // bytes from 128 up would be negative there and fail the comparison with 32.
    for (const std::string& what : r)
      for (char ch : what) EXPECT_TRUE(static_cast<unsigned char>(ch) >= 32 && ch != 127) << what;
  }
}

TEST(ReadImport, RefusesWhatIsLongerOrDeeperThanItHolds) {
  // One byte over the limit, the smallest input that has to be refused. The message then says
  // "more than" because reading does not go on to find the true length.
  const std::string longer(commands::max_field_bytes + 1, 'x');
  struct Case {
    Format format;
    std::string input;
    std::vector<std::string> refusals;
  };
  // In the last row the value 1 stands after 100000 blanks, a brace, the three characters of the
  // name, a colon and a blank, which makes column 100007. Skipping blanks in bulk must still count
  // them.
  const Case cases[] = {
      {Format::csv,
       "aircraft\r\n" + longer + "\r\n",
       {"2:1 aircraft: more than 65536 bytes, the field holds 20"}},
      {Format::json, "[{\"aircraft\": \"" + longer + "\"}]", {"1:15 a value of more than 65536 bytes"}},
      {Format::json,
       "[" + std::string(100, '['),
       {"1:2 a record must be a JSON object", "1:66 arrays or objects nested more than 64 deep"}},
      // A long run of blanks is read over, and the places after it are kept.
      {Format::json, "[\n" + std::string(100000, ' ') + "{\"x\": 1}]", {"2:100007 \"x\": unknown column"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input.substr(0, 40));
    EXPECT_EQ(refusals(commands::read_import(c.input, c.format, none_in_use)), c.refusals);
  }
}

TEST(ExportText, WritesTheHeaderAndOneRowARecordInBothFormats) {
  store::NumberedRecord r;
  r.number = 7;
  // The padding behind the name has to go, while the comma and the quotes inside it must survive.
  // CSV doubles the quotes and encloses the field; JSON puts backslashes before them.
  r.record.fields[0] = "PIPER, \"CUB\"        ";
  r.record.fields[1] = "1 ";
  r.record.fields[19] = "M\x81LLER";
  const std::string csv = commands::export_text({r}, Format::csv);
  EXPECT_EQ(
      csv,
      "number,aircraft,engines,model,power_plant,total_hours,smoh,manufacturer,year,avionics,fuel_capacity,"
      "cruise,endurance,passengers,useful_cargo,service_ceiling,stall_tas,rate_of_climb,ramp_weight,"
      "user_notes,maintenance_notes\r\n"
      "7,\"PIPER, \"\"CUB\"\"\",1,,,,,,,,,,,,,,,,,,MüLLER\r\n");
  const std::string json = commands::export_text({r}, Format::json);
  // In JSON the record's number is a number, while the fields are strings even when they hold
  // digits, as engines does. Empty fields are written too, so the keys are the same in each
  // record.
  EXPECT_EQ(
      json.rfind("[\n{\"number\":7,\"aircraft\":\"PIPER, \\\"CUB\\\"\",\"engines\":\"1\",\"model\":\"\",", 0),
      0u);
  EXPECT_TRUE(json.ends_with(",\"maintenance_notes\":\"MüLLER\"}\n]\n"));
  EXPECT_EQ(commands::export_text({}, Format::json), "[]\n");
  // What an export writes, an import reads back to the same record.
  for (Format f : {Format::csv, Format::json}) {
    // The exported text goes straight back into the reader in the same format. The name returns
    // without its trailing blanks, and ü comes back from UTF-8 to the single code 81.
    const auto back = commands::read_import(commands::export_text({r}, f), f, none_in_use);
    ASSERT_TRUE(back.refusals.empty());
    EXPECT_EQ(back.records.at(0).number, 7);
    EXPECT_EQ(back.records.at(0).record.fields[0], "PIPER, \"CUB\"");
    EXPECT_EQ(back.records.at(0).record.fields[19], "M\x81LLER");
  }
}

}  // namespace
