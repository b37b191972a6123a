// Writes the seed corpora of the fuzz targets into <corpus>/<target>/. The data bases are made by
// the store's own installation and add, the parameters file by write_items; the key streams are
// what real terminals send. Every seed is framed the way its target reads its input.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "console/files/dos_files.h"
#include "console/screen/headless.h"
#include "shell/install.h"
#include "store/store.h"
#include "ui/context.h"

namespace fs = std::filesystem;

namespace {

// Set once in main before any seed is written, and made absolute there because main then changes
// the working directory to the scratch directory.
fs::path corpus_root;

// Creates the target's directory on first use and replaces a seed of the same name, so a second
// run over the same corpus adds no copies. Binary mode matters: the seeds carry NUL, CR and LF
// bytes that must reach the target as they are.
void seed(const std::string& target, const std::string& name, const std::string& bytes) {
  const fs::path dir = corpus_root / target;
  fs::create_directories(dir);
  std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A failed open shows here too. The exception ends in main, which removes the scratch directory
  // and returns 1.
  if (!out) throw std::runtime_error("cannot write seed " + (dir / name).string());
}

// A file that cannot be opened gives an empty string, not an error. Binary mode keeps CR LF pairs
// and NUL bytes.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// ---- key streams: chunks of at most 31 bytes, each after one of the target's time steps ----
// Steps: 0 none, 1 0.5 ms, 2 5 ms, 3 20 ms, 4 24.9 ms, 5 26 ms, 6 0.2 s, 7 2 s.
struct Keys {
  std::string framed;
  // Appends one header byte (step in the high 3 bits, length in the low 5) and then the bytes.
  // Step 6 with the three bytes of cursor up gives 6 * 32 + 3 = 195, then those three bytes. The
  // step must be 0..7 to fit its bits.
  Keys& at(int step, std::string_view bytes) {
    // The body runs once even for an empty text: at(7, "") writes the lone header 224, which lets
    // 2 s pass without a byte arriving.
    do {
      // 31 is the largest length 5 bits hold. The 56 bytes of paste_burst become a chunk of 31
      // with header 223 and one of 25 with header 25.
      const std::size_t n = std::min<std::size_t>(bytes.size(), 31);
      framed += static_cast<char>((step << 5) | static_cast<int>(n));
      framed.append(bytes.substr(0, n));
      bytes.remove_prefix(n);
      step = 0;  // the rest of a long burst arrives in the same read
    } while (!bytes.empty());
    return *this;
  }
  // Each key a human keystroke apart.
  Keys& typed(std::initializer_list<std::string_view> keys) {
    // Step 6 is 0.2 s, well beyond the 25 ms escape timeout, so an escape sequence left open by
    // one key is settled before the next arrives.
    for (std::string_view k : keys) at(6, k);
    return *this;
  }
};

void key_seeds() {
  seed("key_decoder", "xterm_cursor",
       Keys().typed({"\x1b[A", "\x1b[B", "\x1b[C", "\x1b[D", "\x1b[H", "\x1b[F"}).framed);
  seed("key_decoder", "xterm_application_cursor",
       Keys().typed({"\x1bOA", "\x1bOB", "\x1bOC", "\x1bOD", "\x1bOH", "\x1bOF"}).framed);
  seed("key_decoder", "xterm_function_keys",
       Keys()
           .typed({"\x1bOP", "\x1bOQ", "\x1bOR", "\x1bOS", "\x1b[15~", "\x1b[17~", "\x1b[18~", "\x1b[19~",
                   "\x1b[20~", "\x1b[21~", "\x1b[23~", "\x1b[24~"})
           .framed);
  seed("key_decoder", "xterm_modifiers",
       Keys()
           .typed({"\x1b[1;5D", "\x1b[1;5C", "\x1b[1;5F", "\x1b[1;2P", "\x1b[15;5~", "\x1b[3;3~", "\x1b[1;3A",
                   "\x1b[5;5~", "\x1bO5P", "\x1b[Z"})
           .framed);
  seed("key_decoder", "editing_keys",
       Keys().typed({"\x1b[2~", "\x1b[3~", "\x1b[5~", "\x1b[6~", "\x7f", "\x08", "\t"}).framed);
  seed("key_decoder", "rxvt",
       Keys()
           .typed({"\x1b[11~", "\x1b[12~", "\x1b[7~", "\x1b[8~", "\x1bOd", "\x1bOc", "\x1b[25~", "\x1b[3^",
                   "\x1b[3$", "\x1b[3@", "\x1b[a", "\x1b\x1b[A", "\x1b\x1bOP"})
           .framed);
  seed("key_decoder", "linux_console",
       Keys().typed({"\x1b[[A", "\x1b[[B", "\x1b[[E", "\x1b[1~", "\x1b[4~", "\x1b[G"}).framed);
  seed("key_decoder", "application_keypad",
       Keys().typed({"\x1bOM", "\x1bOj", "\x1bOk", "\x1bOp", "\x1bOy", "\x1bOX"}).framed);
  // The literal for ESC followed by 1 is split in two because a hex escape takes every hex digit
  // after it: written together, the 1 would become part of the escape.
  seed("key_decoder", "alt_keys",
       Keys()
           .typed({"\x1bx", "\x1bQ",
                   "\x1b"
                   "1",
                   "\x1b=", "\x1b\r", "\x1b\x7f"})
           .framed);
  seed("key_decoder", "typed_name",
       Keys()
           .at(6, "S")
           .at(2, "K")
           .at(2, "Y")
           .at(2, "H")
           .at(2, "A")
           .at(2, "W")
           .at(2, "K")
           .at(2, " ")
           .at(2, "n")
           .at(2, "1")
           .at(2, "\x7f")
           .at(2, "1")
           .at(6, "\r")
           .at(6, "\x01")
           .at(2, "\x1a")
           .at(6, "\n")
           .framed);
  // The last three texts are malformed on purpose: a lead byte without its continuation, a plain
  // letter after it, and a continuation byte on its own.
  seed("key_decoder", "utf8_text",
       Keys()
           .typed({"\xc3\xa9", "\xc3\xbc", "\xc2\xbd", "\xe2\x96\x88", "\xe2\x82\xac", "\xf0\x9f\x9b\xa9",
                   "\xc3", "A", "\x80"})
           .framed);
  // A read that splits a UTF-8 character.
  seed("key_decoder", "utf8_split",
       Keys().at(6, "\xe2\x96").at(1, "\x88").at(6, "\xc3").at(7, "\xa9").framed);
  // Escape alone, then "[A" long after: Escape, [ and A. The same bytes within the timeout: cursor up.
  seed("key_decoder", "escape_then_bracket",
       Keys().at(6, "\x1b").at(7, "[A").at(6, "\x1b").at(3, "[A").framed);
  // In the first sequence each gap is 24.9 ms, just inside the timeout, although B arrives 49.8 ms
  // after the Escape. In the second the gap is 26 ms, just outside it.
  seed("key_decoder", "escape_at_timeout",
       Keys().at(6, "\x1b").at(4, "[").at(4, "B").at(6, "\x1b").at(5, "[C").framed);
  // The empty chunks let the timeout pass, so two and then three Escapes in a row are settled by
  // time alone and not by a following byte.
  seed("key_decoder", "escape_twice",
       Keys().at(6, "\x1b\x1b").at(7, "").at(6, "\x1b\x1b\x1b").at(7, "").framed);
  seed("key_decoder", "paste_burst",
       Keys().at(6, "SKYHAWK N1190F\r1\r172N\rLYCOMBING\r\r\rCESSNA\r\r\r42\r\x1b[A\x1b[3~\x1bOP").framed);
  // Two sequences break off and are left to the timeout. The others are complete but unusual: a
  // parameter too large for a 32-bit integer, and a terminal's reply in place of a key.
  seed("key_decoder", "unfinished_sequences",
       Keys()
           .at(6, "\x1b[1;5")
           .at(7, "")
           .at(6, "\x1b[99999999999~")
           .at(6, "\x1b[?1;2c")
           .at(6, "\x1bO")
           .at(7, "")
           .framed);
}

// ---- the parameters file ----
void item_seeds(const fs::path& scratch) {
  const ui::Parameters p;
  const std::string written = (scratch / "PARM.OVL").string();
  // The order must be that of parameter_kinds in the items target: five directories, the owner,
  // two colours as integers, the telephone.
  console::write_items(written, {p.suite_path, p.adv_path, p.fly_path, p.airport_path, p.aircraft_path,
                                 p.owner_name, p.foreground, p.background, p.telephone});
  const std::string line = read_file(written);
  seed("items", "default", line);
  std::string lf_only = line;
  // Removes the byte before the last one, which in a line ending in CR LF is the CR.
  lf_only.erase(lf_only.size() - 2, 1);
  seed("items", "lf_line_end", lf_only);
  seed("items", "dos_eof_mark", line + "\x1a");
  seed("items", "blanks_between",
       " \"C:\\VLR\\\" , \"C:\\VLR\\ADV\\\",\"C:\\FLY\\\",\"C:\\VLR\\AIRPORT\\\",\"C:\\VLR\\AIRCRAFT\\\","
       "\"Skylander, Wilbur\" , 14 ,1,\"(555) 010-0199\"\r\n");
  // Without quotes the comma alone ends a text, so none of these values may contain one.
  seed("items", "unquoted_texts",
       "C:\\VLR\\,C:\\VLR\\ADV\\,C:\\FLY\\,C:\\VLR\\AIRPORT\\,VLR\\AIRCRAFT\\,OWNER,15,0,555\r\n");
  // Here a CR alone separates the items. The colours are a negative number and one with a
  // fraction, both read where an integer is asked for.
  seed("items", "one_item_per_line",
       "\"C:\\VLR\\\"\r\"C:\\VLR\\ADV\\\"\r\"C:\\FLY\\\"\r\"C:\\VLR\\AIRPORT\\\"\r\"c:"
       "\\vlr\\aircraft\\\"\r\"W\"\r-1\r"
       "7.5\r\"T\"\r");
  // Three items where nine are asked for, which leads to error 62.
  seed("items", "short_file", "\"C:\\VLR\\\",\"C:\\VLR\\ADV\\\",\"C:\\FLY\\\"\r\n");
  // 99999 is above 32767, the largest 16-bit integer, which leads to error 6.
  seed("items", "colour_out_of_range",
       "\"C:\\VLR\\\",\"C:\\VLR\\ADV\\\",\"C:\\FLY\\\",\"C:\\VLR\\AIRPORT\\\",\"C:\\VLR\\AIRCRAFT\\\",\"W\","
       "99999,0,\"T\"\r\n");
  // Directories on other drives, at the root, above the current directory and relative to a drive,
  // colours written with an exponent and in hexadecimal, and a last text whose quote is never
  // closed.
  seed(
      "items", "other_drives",
      "\"D:\\VLR\\\",\"A:\\\",\"\\\\\",\"..\\..\\\",\"C:VLR\\AIRCRAFT\\\",\"W\",1E1,&H0F,\"unterminated\r\n");
}

// ---- numbers ----
template <typename T>
std::string raw(T v) {
  // Copies the value's bytes in the host's own order, just as Input::value copies them back. T
  // must therefore be a plain type such as int16_t, float or double.
  std::string out(sizeof v, '\0');
  std::memcpy(out.data(), &v, sizeof v);
  return out;
}

void number_seeds() {
  const std::vector<std::pair<std::string, std::string>> texts = {{"time", "21:05:33"},
                                                                  {"empty", ""},
                                                                  {"blank_inside", "1 2"},
                                                                  {"exponent", "-1.5E+3x"},
                                                                  {"d_exponent", "1D2"},
                                                                  {"point_first", ".5"},
                                                                  {"two_signs", "+-3"},
                                                                  {"bare_exponent", "1e"},
                                                                  {"white_space", " \t\n7 \t8"},
                                                                  {"huge", "9E999"},
                                                                  {"long_digits", std::string(80, '9')}};
  // Mode byte 0 is built with a count because a literal "\0" would convert to an empty string and
  // the text's first character would be taken as the mode.
  for (const auto& [name, text] : texts) seed("numbers", "text_value_" + name, std::string(1, '\0') + text);
  // Both ends of the 16-bit range are included. On a little-endian host -7 becomes the bytes 01 F9
  // FF: the mode, then the value.
  for (int16_t n : {0, -7, 53, 32767, -32768}) seed("numbers", "int_" + std::to_string(n), "\x01" + raw(n));
  const std::vector<std::pair<std::string, float>> reals = {{"4000", 4000.0f},    {"half", 0.5f},
                                                            {"1e7", 1e7f},        {"small", 1.2345678e-5f},
                                                            {"negative", -3.25f}, {"third", 1.0f / 3}};
  for (const auto& [name, x] : reals) seed("numbers", "real_" + name, "\x02" + raw(x));

  // A template, then the value count and each value (type byte, then a double or a length and a text).
  const auto number = [](double v) { return std::string(1, '\0') + raw(v); };
  // An odd type byte makes take_value read a text. It keeps only the low 6 bits of the length, so
  // a text here may have at most 63 characters; the same limit holds for templ below.
  const auto text = [](std::string_view t) {
    return std::string(1, '\x01') + static_cast<char>(t.size()) + std::string(t);
  };
  const auto templ = [](std::string_view t) {
    return std::string(1, static_cast<char>(t.size())) + std::string(t);
  };
  seed("numbers", "using_menu_line",
       "\x03" + templ("##  \\                  \\") + "\x02" + number(3) + text("WORK WITH RECORDS"));
  seed("numbers", "using_record_number", "\x03" + templ("####") + "\x01" + number(12345));
  // Three values for a template with a single field, so there are more values than one pass over
  // the template can place.
  seed("numbers", "using_repeated",
       "\x03" + templ("Page ###|") + "\x03" + number(1) + number(-22) + number(333.5));
  // The number meets the text field first, which must raise 13.
  seed("numbers", "using_mismatch", "\x03" + templ("\\  \\ ##") + "\x02" + number(1) + text("X"));
  seed("numbers", "using_no_field", "\x03" + templ("Searching") + "\x01" + number(7));
  // Width byte 3 means four "#", since the target adds 1. The target rounds with std::round,
  // halves away from zero, so it expects 3 for 2.5 and -1 for -0.5, whatever the seed's name says.
  for (const auto& [name, v] : std::vector<std::pair<std::string, double>>{
           {"fits", 5}, {"overflow", 12345}, {"negative_half", -0.5}, {"half_even", 2.5}, {"huge", 1e300}})
    seed("numbers", "field_" + name, std::string("\x04\x03", 2) + raw(v));
  // Three blanks between the backslashes make a field 5 wide: "ABCDEFG" must come out as "ABCDE",
  // and "AB" in the next seed with three blanks after it. The text is a separate literal so that
  // its A and B are not read as hex digits of the escape.
  seed("numbers", "text_field_cut", std::string("\x05\x03", 2) + "ABCDEFG");
  seed("numbers", "text_field_filled", std::string("\x05\x03", 2) + "AB");
}

// ---- data bases ----
// A data base in <scratch>/DB made by the program's installation, then records added by the store.
struct DataBase {
  // Must stay declared before ctx, which is initialized from hc.con; members are constructed in
  // the order of their declaration.
  console::HeadlessConsole hc;
  ui::Context ctx{hc.con, {}, {}, {}};
  store::Store st;
  fs::path dir;

  // Empties the directory first, so each object starts from a fresh installation and wipes the
  // files of the one before. Use only one at a time for a given scratch directory.
  explicit DataBase(const fs::path& scratch) : dir(scratch / "DB") {
    fs::remove_all(dir);
    fs::create_directories(dir);
    // The answers are queued before the installation runs, as nobody is there to type them. "DB"
    // is a relative name and leads to dir only because main has made the scratch directory the
    // current one.
    hc.backend.type("DB\r");
    hc.backend.type("Y");
    shell::install_data_base(ctx, st);
    // Stops the run here; otherwise sections() would quietly give seeds without index files.
    if (!fs::exists(dir / "A.IDX")) throw std::runtime_error("installation made no data base");
  }
  void add(int n, std::vector<std::string> fields) {
    // Clears what the previous record left, so fields not given keep their initial value. The
    // caller must not pass more texts than a record has fields, as the loop does not check.
    st.record = {};
    for (std::size_t k = 0; k < fields.size(); ++k) st.record.fields[k] = std::move(fields[k]);
    store::add_record(ui::aircraft_directory(ctx), st, n);
  }

  // One section of the store target's input.
  static std::string section(int tag, const std::string& body) {
    // The length has 16 bits, so a body may hold at most 65535 bytes; a longer one would be framed
    // wrongly. A body of 300 bytes is written as the tag, 2C 01 and the bytes. The braces build
    // the string from single characters, which keeps NUL bytes.
    return std::string{static_cast<char>(tag), static_cast<char>(body.size() & 0xff),
                       static_cast<char>(body.size() >> 8)} +
           body;
  }
  // The files as sections. RECORD.IDX loses its trailing NUL bytes: an entry past the end of the
  // file reads as 0, so the shorter file holds the same index.
  std::string sections() const {
    // Directory order is unspecified, so the sections may come in another order on another run.
    // Their meaning does not change, since each tag names its own file.
    std::string out;
    for (const auto& e : fs::directory_iterator(dir)) {
      const std::string name = e.path().filename().string();
      std::string bytes = read_file(e.path());
      int tag;
      if (name == "AIRCRAFT.DAT") {
        tag = 0;
      } else if (name == "RECORD.IDX") {
        tag = 1;
        // With nothing but NUL bytes the search gives npos, and npos + 1 is 0, so everything is
        // erased. The cut may fall inside an entry: 05 00 at the end leaves 05, and the missing
        // high byte reads as 0 as well.
        bytes.erase(bytes.find_last_not_of('\0') + 1);
      } else if (name.size() == 5 && name.substr(1) == ".IDX" && name[0] >= 'A' && name[0] <= 'Z') {
        // A.IDX gets 2 and Z.IDX 27, the inverse of the mapping in the check target.
        tag = 2 + (name[0] - 'A');
      } else if (name == "_.IDX") {
        tag = 28;
      } else {
        continue;
      }
      out += section(tag, bytes);
    }
    return out;
  }
};

// Tags 29 to 31, used here and by the next two functions, carry no file; the check target skips
// them when it is given these seeds.
std::string answers(const std::string& lines) {
  return DataBase::section(29, lines);
}
// The record number comes first, low byte first, then the fields one per line: number 7 starts the
// body with 07 00.
std::string add_spec(int n, const std::string& fields) {
  return DataBase::section(30, std::string{static_cast<char>(n & 0xff), static_cast<char>(n >> 8)} + fields);
}
std::string report(int mode, const std::string& text = {}) {
  return DataBase::section(31, static_cast<char>(mode) + text);
}
// Its body is the single byte 0, so the whole section is 1F 01 00 00.
const std::string listing = report(0);

// Entries count from 1, so entry 4 is bytes 6 and 7, and n must be at least 1. A short file grows
// with NUL bytes, which are zero entries. Negative values are stored in two's complement: -3 as FD
// FF.
void put_entry(std::string& bytes, int n, int value) {
  const std::size_t at = static_cast<std::size_t>(n - 1) * 2;
  if (bytes.size() < at + 2) bytes.resize(at + 2, '\0');
  bytes[at] = static_cast<char>(value & 0xff);
  bytes[at + 1] = static_cast<char>((value >> 8) & 0xff);
}

void store_seeds(const fs::path& scratch) {
  {
    DataBase db(scratch);
    seed("store", "new_data_base",
         db.sections() + answers("SKY\n2\nS\n9999") + listing + report(2, "CESSNA") +
             add_spec(7, "PIPER CUB\n1\nJ3\nCONTINENTAL\n\n\nPIPER\n1946"));
  }
  {
    DataBase db(scratch);
    db.add(3, {"BARON 58", "2", "58", "CONTINENTAL", "3400", "1200", "BEECHCRAFT", "1978"});
    db.add(4, {"BONANZA A36", "1", "A36", "CONTINENTAL", "", "", "BEECHCRAFT"});
    db.add(12, {"ARROW", "1", "PA28R", "LYCOMBING", "", "", "NORTHWIND"});
    db.add(345, {"ARCHER", "1", "PA28", "LYCOMBING", "", "", "NORTHWIND AERO"});
    db.add(1024, {"AZTEC", "2", "PA23", "LYCOMBING", "", "", "NORTHWIND"});
    db.add(7, {"9LIVES", "1"});
    db.add(99, {"BRAVO", "1", "", "", "", "", "NORTHWIND"});
    // An edit saved over a record, as the edit loop leaves it.
    if (!store::load_record(ui::aircraft_directory(db.ctx), db.st, 12))
      throw std::runtime_error("record 12 missing");
    // The record must be loaded first: store_record is given no number and works from what
    // load_record left in db.st.
    db.st.record.fields[18] = "ANNUAL DUE";
    store::store_record(ui::aircraft_directory(db.ctx), db.st);
    // Taken before the files are changed by hand below, so both fleet seeds hold the undamaged
    // data base.
    const std::string files = db.sections();
    seed("store", "fleet",
         files + answers("B\nBARON\n3\nar") + listing + report(1, "2") + add_spec(9, "CHEROKEE\n1"));
    seed("store", "fleet_search_maker", files + report(2, "NORTHWIND") + add_spec(2, "SEMINOLE\n2"));

    // Record 4 deleted the way the work-with delete leaves the files: its number freed, the last
    // entry of B.IDX moved into its place; A.IDX keeps a dangling number and a number out of range.
    std::string idx = read_file(db.dir / "RECORD.IDX");
    put_entry(idx, 4, 0);
    // The stream is a temporary, closed at the end of the statement, so the new bytes are on disk
    // before sections() reads the directory.
    std::ofstream(db.dir / "RECORD.IDX", std::ios::binary | std::ios::trunc) << idx;
    std::string b = read_file(db.dir / "B.IDX");
    put_entry(b, 3, 99);
    // Entry 1 is one more than the number of names (an empty index holds 1). Three names made it
    // 4; 3 now leaves entries 2 and 3 in use, while the old entry 4 stays in the file beyond the
    // count.
    put_entry(b, 1, 3);
    std::ofstream(db.dir / "B.IDX", std::ios::binary | std::ios::trunc) << b;
    std::string a = read_file(db.dir / "A.IDX");
    // Raises the three names to five: entry 5 gets 4000, a number no record has, and entry 6 gets
    // -3.
    put_entry(a, 1, 6);
    put_entry(a, 5, 4000);
    put_entry(a, 6, -3);
    std::ofstream(db.dir / "A.IDX", std::ios::binary | std::ios::trunc) << a;
    seed("store", "after_delete",
         db.sections() + answers("B\nA\n4") + listing + add_spec(4, "BONANZA F33\n1"));
  }
  {
    // More records than one printed page holds (50 rows), spread over the letters.
    DataBase db(scratch);
    // 52 records, two for each letter, so the full listing runs past 50 rows. The maker
    // alternates, which leaves 26 rows for the PIPER report.
    for (int n = 10; n < 62; ++n)
      db.add(n, {std::string(1, static_cast<char>('A' + n % 26)) + "IRCRAFT " + std::to_string(n), "1", "",
                 "", "", "", n % 2 ? "CESSNA" : "PIPER"});
    seed("store", "two_pages", db.sections() + listing + report(2, "PIPER") + answers("AIRCRAFT 10\nC"));
  }
  {
    // Damage: a cut data file, an index of odd length, a letter count beyond its file, a negative
    // slot count.
    DataBase db(scratch);
    db.add(5, {"CARAVAN", "1", "208", "PT6", "", "", "CESSNA"});
    db.add(6, {"CITATION", "2", "525", "WILLIAMS", "", "", "CESSNA"});
    std::string files;
    std::string dat = read_file(db.dir / "AIRCRAFT.DAT");
    dat.resize(dat.size() - 100);
    std::string idx = read_file(db.dir / "RECORD.IDX");
    // 13 bytes hold six whole entries and the low byte of the seventh, so the entries of records 5
    // and 6 survive the cut.
    idx.resize(13);
    std::string c = read_file(db.dir / "C.IDX");
    put_entry(c, 1, 40);
    // The sections are built from the changed strings, as the files on disk are still whole. The
    // remaining letter indexes are left out, so the target starts without them.
    seed("store", "damaged",
         DataBase::section(0, dat) + DataBase::section(1, idx) + DataBase::section(4, c) +
             answers("C\n6\n5") + listing + report(1, "1") + add_spec(8, "CUB\n1"));
    // Starts from the index already cut to 13 bytes, so this seed has both kinds of damage.
    std::string negative = idx;
    put_entry(negative, 1, -1);
    seed("store", "negative_count",
         DataBase::section(0, dat) + DataBase::section(1, negative) + DataBase::section(4, c) +
             add_spec(8, "\x01LEADING CONTROL\n1"));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus directory>\n", argv[0]);
    return 2;
  }
  // Has to come before the change of directory below, or a relative argument would end up inside
  // the scratch directory and be deleted with it.
  corpus_root = fs::absolute(argv[1]);
  // An array and not a pointer to a literal, because mkdtemp writes the name it chose over the X
  // characters.
  char templ[] = "/tmp/velair_seeds_XXXXXX";
  if (!mkdtemp(templ)) {
    std::perror("mkdtemp");
    return 1;
  }
  const fs::path scratch = templ;
  // The data base paths are relative DOS paths: they resolve in the scratch directory.
  fs::current_path(scratch);
  try {
    key_seeds();
    item_seeds(scratch);
    number_seeds();
    store_seeds(scratch);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "seed generation failed: %s\n", e.what());
    // Only the scratch directory goes; seeds written before the failure stay in the corpus.
    fs::remove_all(scratch);
    return 1;
  }
  fs::remove_all(scratch);
  return 0;
}
