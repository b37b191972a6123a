// Values as the form stores them, the checks of an import in both formats, and the export formats.
#include "commands/records_text.h"

#include <gtest/gtest.h>

namespace {

using commands::Format;

TEST(StoredValue, StoresWhatTheFormStoresAndRefusesTheRest) {
  struct Case {
    std::string input;
    int width;
    std::string bytes;    // when stored
    std::string refusal;  // the start of the reason, when refused
  };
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
      {"☺", 5, "", "U+263A is not a character"},  // a glyph of a control code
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
      EXPECT_EQ(v.refusal.substr(0, c.refusal.size()), c.refusal);
    }
  }
}

TEST(ExportedValue, DropsTrailingBlanksAndGivesUtf8) {
  EXPECT_EQ(commands::exported_value("  M\x9ALLER   "), "  MÜLLER");
  EXPECT_EQ(commands::exported_value("     "), "");
  EXPECT_EQ(commands::exported_value(std::string("A\0B", 3)), "A B");
  // Every code that import takes back comes back as itself.
  for (int code = 32; code < 256; ++code) {
    if (code == 127) continue;
    const std::string byte(1, static_cast<char>(code));
    const commands::StoredValue v = commands::stored_value(commands::exported_value("X" + byte), 2);
    const std::string expected =
        code >= 'a' && code <= 'z' ? "X" + std::string(1, static_cast<char>(code - 32)) : "X" + byte;
    EXPECT_EQ(v.bytes, code == 32 ? "X" : expected) << code;
  }
}

std::vector<std::string> refusals(const commands::ImportedRows& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows.refusals)
    out.push_back(std::to_string(r.at.line) + ":" + std::to_string(r.at.column) + " " + r.what);
  return out;
}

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
  EXPECT_EQ(
      refusals(commands::read_import("aircraft,Engines,aircraft\r\nx,1,y\r\n", Format::csv, none_in_use)),
      (std::vector<std::string>{"1:10 \"Engines\": unknown column",
                                "1:18 aircraft: the column is named twice"}));
}

TEST(ReadImport, RefusesRowsWithoutNumbersWhenNoneIsFree) {
  const auto in_use = [](int n) { return n != 7 && n != 8; };
  const auto rows =
      commands::read_import("aircraft,number\r\na,\r\nb,8\r\nc,\r\nd,\r\n", Format::csv, in_use);
  EXPECT_EQ(refusals(rows),
            (std::vector<std::string>{"4:0 number: no free record number is left for this record",
                                      "5:0 number: no free record number is left for this record"}));
}

TEST(ReadImport, ReadsJsonAndRefusesWhatIsNoStringWhereItStands) {
  const auto good = commands::read_import(
      "\xEF\xBB\xBF[{\"number\": 12, \"aircraft\": \"Zlin\"},\n {\"model\": \"z\", \"number\": null}]",
      Format::json, none_in_use);
  EXPECT_TRUE(good.refusals.empty());
  ASSERT_EQ(good.records.size(), 2u);
  EXPECT_EQ(good.records[0].number, 12);
  EXPECT_EQ(good.records[0].record.fields[0], "ZLIN");
  EXPECT_EQ(good.records[1].number, 0);
  EXPECT_EQ(good.lines, (std::vector<long>{1, 2}));

  const std::string bad =
      "[{\"aircraft\": 5, \"engines\": [\"2\"], \"number\": 3.5},\n"
      " \"text\", {\"model\": {\"a\": [1]}, \"year\": \"\\u0007\", \"size\": \"x\"},\n"
      " {\"number\": \"44\", \"number\": 45}]";
  EXPECT_EQ(refusals(commands::read_import(bad, Format::json, none_in_use)),
            (std::vector<std::string>{
                "1:15 aircraft: the value must be a string", "1:29 engines: the value must be a string",
                "1:46 number: not a record number", "2:2 a record must be a JSON object",
                "2:20 model: the value must be a string", "2:40 year: control character U+0007",
                "2:58 \"size\": unknown column", "3:29 number: the column is given twice"}));
  for (const char* not_rows : {"{\"aircraft\": \"x\"}", "7", "[1, 2"}) {
    SCOPED_TRACE(not_rows);
    EXPECT_FALSE(commands::read_import(not_rows, Format::json, none_in_use).refusals.empty());
  }
  EXPECT_EQ(refusals(commands::read_import("[{\"aircraft\": \"x\" \"model\"}]", Format::json, none_in_use))
                .at(0)
                .substr(0, 21),
            "1:19 JSON syntax erro");
}

TEST(ExportText, WritesTheHeaderAndOneRowARecordInBothFormats) {
  store::NumberedRecord r;
  r.number = 7;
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
  EXPECT_EQ(
      json.rfind("[\n{\"number\":7,\"aircraft\":\"PIPER, \\\"CUB\\\"\",\"engines\":\"1\",\"model\":\"\",", 0),
      0u);
  EXPECT_TRUE(json.ends_with(",\"maintenance_notes\":\"MüLLER\"}\n]\n"));
  EXPECT_EQ(commands::export_text({}, Format::json), "[]\n");
  // What an export writes, an import reads back to the same record.
  for (Format f : {Format::csv, Format::json}) {
    const auto back = commands::read_import(commands::export_text({r}, f), f, none_in_use);
    ASSERT_TRUE(back.refusals.empty());
    EXPECT_EQ(back.records.at(0).number, 7);
    EXPECT_EQ(back.records.at(0).record.fields[0], "PIPER, \"CUB\"");
    EXPECT_EQ(back.records.at(0).record.fields[19], "M\x81LLER");
  }
}

}  // namespace
