/*
 * Drives the program through a terminal with seeded random keys and holds its files and screens
 * against a model of what was saved. The loop in run waits for a known screen, lets act send keys
 * that suit it, and waits for the output to settle. A save, a delete or a re-installation updates
 * model_ and then calls verify, which compares the files and stores their signature; a signature
 * that changes at another time starts a further verification. Members such as last_answer_,
 * editing_new_ and listing_ carry what one action expects to the check on a later screen. A
 * mismatch throws Failure with the seed and recent actions.
 */
#include "soak.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>

namespace soak {

namespace keys = e2e::keys;

namespace {

// Colours 15 on 1, as a user would have them; the aircraft directory is VLR/AIRCRAFT in the working
// directory.
const std::string parm =
    "\"C:\\VLR\\\",\"C:\\VLR\\ADV\\\",\"C:\\FLY\\\",\"C:\\VLR\\AIRPORT\\\",\"C:\\VLR\\AIRCRAFT\\\","
    "\"Wilbur T. Skylander\",15,1,\"(555) 010-0199\"\r\n";

// The longest names here have 15 characters, so an added " N1234" makes 21 and must be cut to the
// 20 of field 1.
const std::vector<std::string> aircraft_names = {
    "CESSNA 150",    "CESSNA 172",  "CESSNA 182",    "CESSNA CITATION", "PIPER CUB",     "PIPER ARCHER",
    "PIPER SENECA",  "BEECH BARON", "BEECH BONANZA", "MOONEY M20",      "CIRRUS SR22",   "DIAMOND DA40",
    "GRUMMAN TIGER", "SKYHAWK",     "STINSON 108",   "TAYLORCRAFT",     "WACO YMF",      "ZLIN 242",
    "YAK 52",        "LEARJET 35",  "KING AIR",      "EXTRA 300",       "AERONCA CHAMP", "HELIO COURIER",
    "NAVION",        "ERCOUPE",     "DOUGLAS DC3",   "FOKKER F27",      "VANS RV7",      "QUICKSILVER"};
// The same list fills field 7 and supplies the search answers, so that searches find records to
// count.
const std::vector<std::string> manufacturers = {"CESSNA", "PIPER",   "BEECH",     "MOONEY",
                                                "CIRRUS", "DIAMOND", "NORTHWIND", "GRUMMAN"};
// These must all lead the program to the one directory data_ names: reinstall_and_check reads
// data_ whichever spelling was typed.
const std::vector<std::string> install_paths = {"C:\\VLR\\AIRCRAFT", " c:\\vlr\\aircraft\\ ",
                                                "\\VLR\\AIRCRAFT", "C:/VLR/AIRCRAFT"};

// A steady clock, so that setting the system time during a run neither ends a wait early nor
// stretches it.
double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Changes a..z alone, as form_values does, so that a key built here compares equal to saved bytes
// whatever the locale.
std::string upper(std::string s) {
  for (char& ch : s)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  return s;
}
std::string lower(std::string s) {
  for (char& ch : s)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return s;
}
// Takes control characters off along with blanks. The cast keeps bytes above 127, which a signed
// char would make negative and so drop.
std::string trim_right(std::string s) {
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= 32) s.pop_back();
  return s;
}
// Only blanks go from the front; a text of nothing but blanks comes back empty.
std::string trimmed(const std::string& s) {
  std::string r = trim_right(s);
  const auto first = r.find_first_not_of(' ');
  return first == std::string::npos ? "" : r.substr(first);
}

// What the record lookup makes of an answer: all digits give the value of the first four.
int answer_number(const std::string& text) {
  // Anything with a non-digit in it gives 0, which the checks take as a lookup by name: "12X", "
  // 5" and "-3" all do. "00042" is cut to "0004" and gives 4. With four digits at most, stoi
  // cannot overflow.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return 0;
  return std::stoi(text.substr(0, 4));
}

// Callers pass -1 when the program did not end in time; that is neither an exit nor a signal and
// comes out as "status -1".
std::string describe_status(int st) {
  if (WIFEXITED(st)) return "exit status " + std::to_string(WEXITSTATUS(st));
  if (WIFSIGNALED(st)) return std::string("signal ") + ::strsignal(WTERMSIG(st));
  return "status " + std::to_string(st);
}

// The end of the program's raw output without its escape sequences, for the report of a crash (a
// sanitizer writes its report there).
std::string readable_tail(const std::string& raw, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    // After ESC [ the scan stops on the final byte, 0x40 to 0x7e, and the loop's own step passes
    // it: for ESC [ 1 2 ; 5 H it skips up to the H and goes on behind it. Any other escape loses
    // just the one byte after it.
    if (raw[i] == '\x1b') {
      if (i + 1 < raw.size() && raw[i + 1] == '[') {
        i += 2;
        while (i < raw.size() && !(raw[i] >= 0x40 && raw[i] <= 0x7e)) ++i;
      } else {
        ++i;
      }
    } else if (raw[i] != '\r') {
      out += raw[i];
    }
  }
  // Cut after the stripping, so that n counts readable bytes and the cut cannot fall inside an
  // escape sequence.
  return out.size() > n ? out.substr(out.size() - n) : out;
}

}  // namespace

// ---- set-up ----

Soak::Soak(uint64_t seed, double seconds)
    : seed_(seed), seconds_(seconds), rng_(seed), data_(dir_.file("VLR/AIRCRAFT")) {
  // 0 or unset prints nothing, 1 prints each action, and a higher value adds a dump of the screen
  // as it was before the keys went out.
  if (const char* t = std::getenv("SOAK_TRACE")) trace_ = std::atoi(t);
  // A data base of thirty records under various letters, written byte for byte; names repeat their
  // beginnings so that name lookups find one record, several, or none.
  std::vector<std::pair<int, std::string>> records;
  // Numbers are drawn from 2 to 301 and a repeat is drawn again, so that there are exactly thirty
  // distinct records. A duplicate would overwrite its twin in model_ while build_files had already
  // given both a slot.
  std::set<int> used;
  while (records.size() < 30) {
    const int n = 2 + below(300);
    if (!used.insert(n).second) continue;
    Fields f;
    f[0] = pick(aircraft_names);
    if (chance(60)) f[0] += " N" + std::to_string(100 + below(9900));
    f[0] = f[0].substr(0, 20);
    f[1] = pick({"1", "1", "2", "4"});
    f[2] = std::to_string(100 + below(900));
    f[3] = pick({"LYCOMING", "CONTINENTAL", "ROTAX", "PRATT"});
    f[4] = std::to_string(below(9000));
    f[5] = std::to_string(below(2000));
    f[6] = pick(manufacturers);
    f[7] = std::to_string(1940 + below(60));
    f[8] = pick({"KING KX155", "GARMIN 430", "NARCO", ""});
    f[9] = std::to_string(20 + below(200));
    f[18] = pick({"CLUB TRAINER", "NIGHT CURRENT", "", "TAILWHEEL"});
    // Fields 11 to 18 and field 20 were left empty and become blanks in the slot.
    records.emplace_back(n, make_slot(f));
  }
  write_directory(data_, build_files(records));
  // The model takes the very bytes that were written, so the verification at the start of run must
  // find nothing wrong.
  for (const auto& [n, bytes] : records) model_[n] = bytes;
  std::filesystem::create_directories(dir_.file("VLR"));
  e2e::write_file(dir_.file("PARM.OVL"), parm);
}

Soak::~Soak() {
  close_slave();
}

// Can be called again at no cost: the descriptor is set to -1, which input_pending reads as
// nothing known to be waiting.
void Soak::close_slave() {
  if (slave_ >= 0) ::close(slave_);
  slave_ = -1;
}

void Soak::start_program() {
  // The descriptor belongs to the previous program's terminal. Kept open, it would have
  // input_pending asking about the wrong queue.
  close_slave();
  // Ends the old terminal first. The assignment below alone would start the new program before the
  // old one was destroyed, and the two would share the directory for a moment.
  t_.reset();
  t_ = std::make_unique<e2e::Terminal>(e2e::in_dir(dir_.path()));
  if (!t_->wait_until([&] { return t_->bytes_received() > 0; }, 20)) fail("the program shows nothing");
  // The program's own end of the terminal, opened again: its input queue tells whether every key
  // sent has been read.
  const std::string fd0 = "/proc/" + std::to_string(t_->pid()) + "/fd/0";
  std::error_code ec;
  const auto target = std::filesystem::read_symlink(fd0, ec);
  // If standard input is no pseudo-terminal or cannot be opened, slave_ stays -1 and settle goes
  // by the output alone. O_NOCTTY keeps this terminal from becoming the soak's own controlling
  // one, and O_CLOEXEC keeps the descriptor out of a program that is executed later.
  if (!ec && target.string().starts_with("/dev/pts/"))
    slave_ = ::open(fd0.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (!t_->wait_until([&] { return classify(*t_) == Screen::main_menu; }, 40))
    fail("the main menu did not come after the title");
  settle(0.05);
  // Only act sets this again, when it answers the main menu; an exit from another screen is then a
  // failure in program_ended.
  exit_expected_ = false;
}

// ---- the terminal ----

int Soak::input_pending() const {
  // A failed query counts as an empty queue, so settle moves on to watching the output instead of
  // waiting for a number it cannot get.
  int n = 0;
  if (slave_ < 0 || ::ioctl(slave_, FIONREAD, &n) != 0) return 0;
  return n;
}

void Soak::pump_for(double seconds) {
  // The condition is never met, so this lasts the full time unless the terminal gives up sooner,
  // and output goes on being taken in meanwhile.
  t_->wait_until([] { return false; }, seconds);
}

// Waits until the program has read everything sent and its output has stopped for `quiet` seconds.
// A key that has shown nothing yet may be behind a tone (a silent pause here) or a lone Escape being
// told from a key sequence: its first output is given a while longer to come.
void Soak::settle(double quiet) {
  // One limit for the whole call. Unread keys at its end are a failure, whereas output that never
  // falls quiet merely ends the wait.
  const double deadline = now() + 30;
  while (input_pending() > 0 && t_->running()) {
    if (now() > deadline) fail("the program stopped reading keys");
    pump_for(0.002);
  }
  // send noted the byte count just before the keys went out; an equal count means that nothing has
  // been shown for them yet.
  if (t_->bytes_received() == bytes_at_send_)
    t_->wait_until([&] { return t_->bytes_received() != bytes_at_send_; }, first_output_wait_);
  // The quiet period starts anew with each change in the byte count. With quiet at 0.02, output
  // seen 0.015 s in moves the earliest return to about 0.035 s.
  std::size_t seen = t_->bytes_received();
  double since = now();
  while (now() - since < quiet && t_->running() && now() < deadline) {
    pump_for(0.004);
    if (t_->bytes_received() != seen) {
      seen = t_->bytes_received();
      since = now();
    }
  }
}

// The count of keys is passed separately because one key may be several bytes, as with the cursor
// keys. last_screen_ must be up to date before the call: it sets the wait for the first output and
// labels the log line.
void Soak::send(std::string_view bytes, std::string what, int keys) {
  // The field editor sounds no tone, so a key of its that shows nothing needs no long look.
  first_output_wait_ = last_screen_ == Screen::field_edit ? 0.04 : 0.15;
  log_.push_back("#" + std::to_string(figures_.actions) + " [" + screen_name(last_screen_) + "] " + what);
  if (log_.size() > 60) log_.pop_front();
  figures_.keys += keys;
  // Taken before the keys are sent. Read afterwards, it could already include the answer, and
  // settle would wait for output that had come.
  bytes_at_send_ = t_->bytes_received();
  if (trace_) std::printf("%s%s\n", log_.back().c_str(), trace_ > 1 ? t_->dump().c_str() : "");
  t_->send(bytes);
}

bool Soak::wait_for_screen(Screen s, double timeout) {
  // The end of the program also ends the wait, so a crash is noticed at once rather than after the
  // timeout; the caller gets false for both.
  const bool ok = t_->wait_until([&] { return !t_->running() || classify(*t_) == s; }, timeout);
  return ok && t_->running();
}

// The screen once it is one the soak acts on: timed notices are waited out, fatal and disk-error screens
// end the soak, and a screen it does not know gets a key that leaves most screens.
Screen Soak::stable_screen() {
  // Screen::unknown comes back only when the program has ended, so callers must ask running()
  // before they act on the result.
  const double start = now();
  double unknown_since = -1;
  int recovery = 0;
  for (;;) {
    if (!t_->running()) return Screen::unknown;
    const Screen s = classify(*t_);
    if (s == Screen::fatal) fail("the fatal-error screen appeared: " + t_->row(13));
    if (s == Screen::disk_error) fail("the disk-error screen appeared");
    if (s != Screen::unknown && s != Screen::busy) return s;
    if (s == Screen::unknown) {
      // A screen still being drawn is unknown for a moment too; only more than three seconds of it
      // brings a recovery key. The keys go round in turn: Escape, Enter, n, blank, then Escape
      // again.
      if (unknown_since < 0) unknown_since = now();
      if (now() - unknown_since > 3) {
        // The first three such screens are kept for the summary, where they show which picture
        // classify does not know.
        if (unknown_screens_.size() < 3) unknown_screens_.push_back(t_->dump());
        static const std::string_view ways_out[] = {keys::escape, keys::enter, "n", " "};
        ++figures_.recoveries;
        send(ways_out[recovery++ % 4], "recovery key");
        settle(0.02);
        unknown_since = now();
      }
    } else {
      // A busy notice restarts the three seconds, since the program is evidently at work. The
      // one-minute limit below is not restarted and covers both cases.
      unknown_since = -1;
    }
    if (now() - start > 60) fail(std::string("the screen stayed ") + screen_name(s) + " for a minute");
    pump_for(0.01);
  }
}

// Never returns. Callers rely on that, for instance when they use an optional right after failing
// on an empty one.
void Soak::fail(const std::string& why) const {
  throw Failure(why + "\n" + context());
}

std::string Soak::context() const {
  std::string s = "replay with SOAK_SEED=" + std::to_string(seed_) +
                  " SOAK_SECONDS=" + std::to_string(static_cast<int>(seconds_)) + "\nlast actions:\n";
  for (const auto& l : log_) s += "  " + l + "\n";
  // The raw output is added only once the program has ended, as the screen alone may not show its
  // last messages in full.
  if (t_) {
    s += t_->dump();
    if (!t_->running()) s += "---- last output ----\n" + readable_tail(t_->output(), 3000) + "\n";
  }
  return s;
}

std::string Soak::summary() const {
  std::ostringstream o;
  o << "soak: seed " << seed_ << ", " << seconds_ << " s\n"
    << "  keys sent " << figures_.keys << " in " << figures_.actions << " actions\n"
    << "  saves checked " << figures_.saves << " (adds " << figures_.adds << ", rewrites "
    << figures_.rewrites << "), deletes checked " << figures_.deletes << ", re-installations checked "
    << figures_.reinstalls << "\n"
    << "  data-base checks " << checks_.checks << ", records compared byte for byte "
    << checks_.records_compared << ", records fetched and compared on the form " << figures_.forms_checked
    << ", listing counts checked " << figures_.listings_checked << "\n"
    << "  keys in a field after which the rest of the form was compared " << figures_.field_keys_checked
    << "\n"
    << "  records in the data base at the end " << model_.size() << ", restarts " << figures_.restarts
    << ", unforeseen writes " << figures_.unforeseen_writes << ", recovery keys " << figures_.recoveries
    << "\n"
    << "  data lost: " << checks_.records_lost << "\n";
  // Kept at the end because each dump is a whole screen, while the figures above take a line or so
  // each.
  for (const auto& d : unknown_screens_) o << "  an unrecognised screen:" << d;
  return o.str();
}

// ---- the data base ----

std::map<std::string, std::pair<uintmax_t, long long>> Soak::signature() const {
  // Size and modification time of each file by name: cheap enough for each pass of run, where
  // reading the contents would not be. Nanoseconds are kept so that two writes within one second
  // still differ.
  std::map<std::string, std::pair<uintmax_t, long long>> sig;
  for (const auto& e : std::filesystem::directory_iterator(data_)) {
    struct stat st {};
    // A file that went away between the listing and this call is left out, which by itself makes
    // the signature differ from an earlier one that had it.
    if (::stat(e.path().c_str(), &st) != 0) continue;
    sig[e.path().filename().string()] = {
        static_cast<uintmax_t>(st.st_size),
        static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec};
  }
  return sig;
}

void Soak::verify(const std::string& after) {
  // Taken before the files are read. A write that lands between the two then leaves an outdated
  // signature behind, and run notices it on its next pass; in the other order it would pass
  // unseen.
  signature_ = signature();
  Files files = read_directory(data_);
  std::vector<std::string> problems = check_data_base(files, model_, checks_);
  // Entry 1 of RECORD.IDX is the slot count. A missing file is read as an empty one here, giving 0
  // slots and 0 bytes, which the comparisons below then report as a fall.
  const int slots = entry(files["RECORD.IDX"], 1);
  const std::size_t dat_size = files["AIRCRAFT.DAT"].size();
  if (slots < slots_seen_)
    problems.push_back("the slot count fell from " + std::to_string(slots_seen_) + " to " +
                       std::to_string(slots));
  if (dat_size < dat_size_seen_)
    problems.push_back("AIRCRAFT.DAT shrank from " + std::to_string(dat_size_seen_) + " to " +
                       std::to_string(dat_size) + " bytes");
  // The highest values seen are kept from one verification to the next, because neither may go
  // down. Only reinstall_and_check sets them back to 0.
  slots_seen_ = std::max(slots_seen_, slots);
  dat_size_seen_ = std::max(dat_size_seen_, dat_size);
  if (problems.empty()) return;
  std::string why = "the data base is wrong after " + after + ":";
  for (const auto& p : problems) why += "\n  " + p;
  // Thrown once with all the problems listed, since one bad write often shows up in several
  // checks.
  fail(why);
}

// ---- choices ----

int Soak::below(int n) {
  // Gives 0 to n - 1; n must be at least 1, so callers guard against empty lists and names.
  return std::uniform_int_distribution<int>(0, n - 1)(rng_);
}

// Returns the position of the chosen weight. With {40, 25, 10} and r = 50, the first weight leaves
// 10, which is below 25, so the result is 1. The weights need not add up to 100.
int Soak::weighted(std::initializer_list<int> weights) {
  int total = 0;
  for (int w : weights) total += w;
  int r = below(total), i = 0;
  for (int w : weights) {
    if (r < w) return i;
    r -= w;
    ++i;
  }
  return i - 1;
}

// With no records left this gives a number that is not in the model, so callers that look the
// result up with at() test for an empty model first.
int Soak::live_number() {
  if (model_.empty()) return free_number();
  auto it = model_.begin();
  std::advance(it, below(static_cast<int>(model_.size())));
  return it->first;
}

int Soak::free_number() {
  for (int tries = 0; tries < 100; ++tries) {
    // Mostly 2 to 401, close to the numbers already in use, and now and then 9990 to 9999, at the
    // far end of RECORD.IDX.
    const int n = chance(5) ? 9990 + below(10) : 2 + below(400);
    if (!model_.contains(n)) return n;
  }
  // After a hundred misses the numbers are tried in order. Should all be taken, 2 is returned
  // although it is in use; on_add_prompt copes, as it asks the model whether the number is new.
  for (int n = 2; n <= last_number; ++n)
    if (!model_.contains(n)) return n;
  return 2;
}

std::string Soak::name_text() {
  switch (weighted({70, 10, 8, 4, 4, 4})) {
    case 0: {
      std::string s = pick(aircraft_names);
      if (chance(50)) s += " N" + std::to_string(below(10000));
      return s.substr(0, 20);
    }
    case 1:
      return lower(pick(aircraft_names)).substr(0, 20);
    case 2:
      return pick(manufacturers) + " " + std::to_string(below(1000));
    case 3:
      return std::to_string(below(1000)) + " JUMBO";  // a name under no letter
    case 4:
      // Typed into an empty field, " PIPER" is expected back as "PIPER", because form_values trims
      // it, and so belongs under P. The other three begin with no letter.
      return pick({" PIPER", "-X", "#7", "~"});
    default:
      return pick({"a", "Zz", "q"});
  }
}

std::string Soak::field_text(int field, int width) {
  if (field == 1) return name_text();
  if (field == 2) return pick({"1", "2", "4", "12", " 2", "X"});
  if (field == 7) return chance(80) ? pick(manufacturers) : lower(pick(manufacturers));
  // Printable ASCII only: ascii_cells refuses any other cell, and the checks on the form would
  // fail on it. The run of blanks makes gaps inside a text more likely.
  static const std::string chars =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789      "
      ".,-/#()'\"!?@$%&*+=:;<>[]{}|\\^_`~";
  // At most eight characters, fewer in a narrow field; the repeated visits of the editor build up
  // longer texts.
  const int n = 1 + below(std::min(width, 8));
  std::string s;
  for (int i = 0; i < n; ++i) s += chars[static_cast<std::size_t>(below(static_cast<int>(chars.size())))];
  return s;
}

Soak::Answer Soak::record_answer(bool after_list) {
  Answer a;
  if (after_list) {
    // A number from the match list.
    std::vector<int> listed;
    // The match list is read from rows 18 to 24, with the number in columns 2 to 5. Rows without a
    // number of 2 or more there are passed over.
    for (int r = 18; r <= 24; ++r) {
      auto cells = ascii_cells(*t_, r, 2, 4);
      if (cells && answer_number(trimmed(*cells)) >= 2) listed.push_back(answer_number(trimmed(*cells)));
    }
    if (!listed.empty() && chance(70)) {
      a.text = std::to_string(listed[static_cast<std::size_t>(below(static_cast<int>(listed.size())))]);
      a.number = answer_number(a.text);
      return a;
    }
  }
  switch (weighted({40, 25, 10, 8, 7, 6, 4})) {
    case 0: {
      const int n = live_number();
      a.text = std::to_string(n);
      // The added zero must stay within the first four digits: "0123" is still 123, but "01234"
      // would be read as 123 instead of 1234.
      if (a.text.size() < 4 && chance(10)) a.text = "0" + a.text;
      break;
    }
    case 1: {
      // With an empty model the answer stays empty, which is the bare Enter of a later case.
      if (model_.empty()) break;
      const std::string name = trim_right(slot_field(model_.at(live_number()), 1));
      // A beginning of 1 to all of the name's characters. The max keeps the range valid for a
      // blank name, whose beginning is then empty.
      a.text =
          name.substr(0, static_cast<std::size_t>(1 + below(std::max(1, static_cast<int>(name.size())))));
      if (chance(30)) a.text = lower(a.text);
      if (!a.text.empty() && (a.text[0] < 'A' || (a.text[0] > 'Z' && a.text[0] < 'a') || a.text[0] > 'z'))
        a.text = "";  // a name under no letter cannot be looked up by name
      break;
    }
    case 2:
      // The last text has 23 characters, more than the 20 of the name field; the checks compare
      // its first 20.
      a.text = pick({"CESSNA", "PIPER", "c", "B", "sky", "Z", "CESSNA 172 RG LONG NAME"});
      break;
    case 3:
      a.text = std::to_string(free_number());
      break;
    case 4:
      a.text = pick({"0", "1", "12X", " 5", "9999", "00042", "-3", "?"});
      break;
    case 5:
      a.text = "";
      break;
    default:
      a.text = std::string(keys::escape);
      return a;
  }
  a.number = answer_number(a.text);
  return a;
}

// ---- actions ----

void Soak::act(Screen s) {
  // These five screens can lie between an answer and the form it loads. Any other screen means
  // that the answer loaded none, and a check left due would judge some later form by an old
  // answer.
  if (s != Screen::field_edit && s != Screen::record_prompt && s != Screen::delete_question &&
      s != Screen::edit_window && s != Screen::add_prompt)
    form_check_due_ = false;
  // Back at the command list no edit is open, whether it was saved, cancelled or never begun.
  if (s == Screen::work_wait) editing_new_ = false;
  if (s == Screen::search_wait) listing_ = {};
  last_screen_ = s;
  // Set before the keys are sent, so that choosing the exit from the main menu is not reported as
  // the program ending by itself.
  exit_expected_ = s == Screen::main_menu;
  switch (s) {
    case Screen::main_menu:
      on_main_menu();
      break;
    case Screen::report_choice:
      switch (weighted({65, 20, 10, 5})) {
        case 0:
          send("1", "screen only");
          break;
        case 1:
          send("2", "sheet paper");
          break;
        case 2:
          send("3", "main menu");
          break;
        default:
          send(pick({std::string(keys::up), std::string(keys::down), "9"}), "menu noise");
          break;
      }
      break;
    case Screen::information:
      send(pick({" ", "\r", "x", keys::f(5)}), "any key");
      break;
    case Screen::install_path:
    case Screen::install_confirm:
    case Screen::install_overwrite:
      on_install(s);
      break;
    case Screen::work_wait:
      on_work_wait();
      break;
    case Screen::work_help:
      send(pick({" ", "x", keys::f(4)}), "any key");
      break;
    case Screen::record_prompt:
      on_record_prompt();
      break;
    case Screen::add_prompt:
      on_add_prompt();
      break;
    case Screen::delete_question:
      on_delete_question();
      break;
    case Screen::field_edit:
      on_field_edit();
      break;
    case Screen::edit_window:
      on_edit_window();
      break;
    case Screen::search_wait:
      on_search_wait();
      break;
    case Screen::manufacturer_prompt:
    case Screen::engines_prompt:
      on_search_prompt(s);
      break;
    case Screen::listing_paused:
      on_listing_paused();
      break;
    case Screen::statistics:
      on_statistics();
      break;
    default:
      break;
  }
}

void Soak::on_main_menu() {
  switch (weighted({55, 22, 3, 3, 5, 1, 5})) {
    case 0:
      send("1", "edit records");
      break;
    case 1:
      send("2", "search records");
      break;
    case 2:
      send("3", "information");
      break;
    case 3:
      send("4", "suite menu (no launcher there)");
      break;
    case 4: {
      const int p = weighted({30, 15, 25, 15, 15});
      // The plan is chosen by position, so the order of the weights must follow the order of
      // InstallPlan's values. It is kept because the path, the confirmation and the overwrite
      // question come as separate screens.
      install_plan_ = static_cast<InstallPlan>(p);
      send("5", "install, plan " + std::to_string(p));
      break;
    }
    case 5:
      // The program ends here on purpose; run then finds it gone, and program_ended checks the
      // exit status and starts it again.
      send("6", "exit to DOS");
      break;
    default: {
      const std::string k = pick({std::string(keys::up), std::string(keys::down), "H", "P", "0", "7", "x",
                                  std::string(keys::escape)});
      send(k, "menu noise");
      break;
    }
  }
}

void Soak::on_install(Screen s) {
  if (s == Screen::install_path) {
    if (install_plan_ == InstallPlan::empty) return send("\r", "no directory");
    if (install_plan_ == InstallPlan::escape) return send(keys::escape, "escape from the directory");
    const std::string path = pick(install_paths);
    return send(path + "\r", "directory " + path, static_cast<int>(path.size()) + 1);
  }
  if (s == Screen::install_confirm) {
    if (install_plan_ == InstallPlan::answer_no) return send(pick({"n", "N"}), "do not install");
    return send(pick({"y", "Y"}), "install");
  }
  // The data base is overwritten under this plan alone. Under any other the answer is n, and the
  // plan becomes empty so that a path prompt coming up again gets a bare Enter.
  if (install_plan_ == InstallPlan::reinstall) return reinstall_and_check();
  install_plan_ = InstallPlan::empty;
  send("n", "keep the data base");
}

void Soak::reinstall_and_check() {
  send("y", "overwrite and destroy the data base");
  if (!t_->wait_until([&] { return !t_->running() || classify(*t_) == Screen::main_menu; }, 60) ||
      !t_->running())
    fail("the installation did not come back to the main menu");
  // Lets the output fall quiet before the directory is read.
  settle(0.05);
  install_plan_ = InstallPlan::empty;
  // Every index and data file was deleted before the new ones were written: the directory holds
  // exactly a new data base (slot 1 of AIRCRAFT.DAT is never written and not compared).
  const Files got = read_directory(data_);
  Files want;
  std::string idx(record_index_size, '\0');
  // The low bytes of entries 1 and 2: the slot count is 2, and record 2 lies in slot 2. The other
  // entries stay 0, meaning no record.
  idx[0] = idx[2] = 2;
  want["RECORD.IDX"] = idx;
  // An index that lists nothing holds the single entry 1. S.IDX begins with 2, and the sample's
  // record number, also 2, follows.
  for (char c = 'A'; c <= 'Z'; ++c) want[std::string(1, c) + ".IDX"] = entries({1});
  want["S.IDX"] = entries({2, 2});
  std::vector<std::string> problems;
  for (const auto& [name, bytes] : got) {
    if (name == "VELAIR.LCK") continue;  // the data base lock's file, made at the first lock: no part of it
    if (name == "AIRCRAFT.DAT") {
      // Two slots of 236 bytes make 472. The size is tested first, as substr would throw on a file
      // shorter than one slot.
      if (bytes.size() != 2 * slot_size || bytes.substr(slot_size) != sample_slot())
        problems.push_back("AIRCRAFT.DAT is not the sample record in slot 2 (" +
                           std::to_string(bytes.size()) + " bytes)");
    } else if (!want.contains(name)) {
      problems.push_back(name + " survived the installation");
    } else if (want.at(name) != bytes) {
      problems.push_back(name + " differs from a new data base's");
    }
  }
  // The loop above sees only files that exist, so missing ones need this second pass.
  for (const auto& [name, bytes] : want)
    if (!got.contains(name)) problems.push_back(name + " is missing after the installation");
  if (!got.contains("AIRCRAFT.DAT")) problems.push_back("AIRCRAFT.DAT is missing after the installation");
  if (!problems.empty()) {
    std::string why = "the installation over the data base left:";
    for (const auto& p : problems) why += "\n  " + p;
    fail(why);
  }
  // The model and both high-water marks must be replaced before verify runs. The file has rightly
  // shrunk to two slots, and the old marks would report that as a loss.
  model_ = {{2, sample_slot()}};
  slots_seen_ = 0;
  dat_size_seen_ = 0;
  ++figures_.reinstalls;
  verify("a new installation");
}

void Soak::on_work_wait() {
  switch (weighted({31, 27, 18, 2, 2, 6, 8})) {
    case 0:
      send(keys::f(1), "get");
      break;
    case 1:
      send(keys::f(2), "add");
      break;
    case 2:
      send(keys::f(3), "delete");
      break;
    case 3:
      send("?", "help");
      break;
    case 4:
      send("/", "help");
      break;
    case 5: {
      const std::string k = pick({keys::f(4), keys::f(6), keys::f(9), keys::f(10), std::string(keys::down),
                                  std::string(keys::left), "x", "\r", "1"});
      send(k, "command noise");
      break;
    }
    default:
      send(keys::escape, "leave the editor");
      break;
  }
}

void Soak::on_record_prompt() {
  // The prompt on row 25 is the one below a match list, where an answer can be taken from the
  // numbers shown.
  const bool after_list = t_->text(25, 12, 5) == "Enter";
  last_answer_ = record_answer(after_list);
  // The next form to appear is to be held against this answer; check_loaded_form does so and
  // clears the flag.
  form_check_due_ = true;
  if (last_answer_.text == keys::escape) return send(keys::escape, "escape at the record prompt");
  // An answer longer than the type-ahead buffer goes in two parts.
  const std::string line = last_answer_.text + "\r";
  const std::string what = "answer '" + last_answer_.text + "'";
  // The closing Enter counts too: the 23-character name makes 24 bytes and goes as 12 and 12.
  // settle waits between them until the first part has been read.
  if (line.size() > 14) {
    send(line.substr(0, 12), what + " (first part)", 12);
    settle(0.02);
    send(line.substr(12), what + " (rest)", static_cast<int>(line.size()) - 12);
  } else {
    send(line, what, static_cast<int>(line.size()));
  }
}

void Soak::on_add_prompt() {
  std::string text;
  switch (weighted({70, 15, 3, 3, 4, 3, 2})) {
    case 0:
      text = std::to_string(free_number());
      break;
    case 1:
      // Adding a number already in use: editing_new_ becomes false below, so a form that opens
      // must show the stored record and its save counts as a rewrite.
      text = std::to_string(live_number());
      break;
    case 2:
      text = "0";
      break;
    case 3:
      text = "1";
      break;
    case 4:
      text = "";
      break;
    case 5:
      text = "abc";
      break;  // refused: read again after it
    default:
      send(keys::escape, "escape at the add prompt");
      return;
  }
  add_number_ = answer_number(text);
  // Settled from the model before the keys go out. "1", "abc" and an empty answer give a number
  // below 2 and never count as a new record.
  editing_new_ = add_number_ >= 2 && !model_.contains(add_number_);
  last_answer_ = {text, add_number_};
  form_check_due_ = true;
  send(text + "\r", "new number '" + text + "'", static_cast<int>(text.size()) + 1);
}

// The question shows the record as stored: it must be one saved before.
void Soak::on_delete_question() {
  const auto shown = form_slot(*t_);
  if (!shown) fail("the delete question shows a field the soak never typed");
  int n = 0;
  if (last_answer_.number >= 2) {
    n = last_answer_.number;
    if (!model_.contains(n)) fail("the delete question offers record " + std::to_string(n) + ", never saved");
    if (model_.at(n) != *shown)
      fail("record " + std::to_string(n) + " shows differently from how it was saved");
    ++figures_.forms_checked;
  } else {
    // Found by name: it must be a saved record with that name.
    const std::string key = upper(last_answer_.text).substr(0, 20);
    int matches = 0;
    for (const auto& [m, bytes] : model_)
      if (bytes == *shown && bytes.compare(0, key.size(), key) == 0) {
        n = m;
        ++matches;
      }
    if (matches == 0)
      fail("the delete question shows a record that matches no saved record named '" + key + "'");
    if (matches > 1) n = 0;  // identical records: which one is not known
    ++figures_.forms_checked;
  }
  switch (weighted({50, 25, 10, 15})) {
    case 0:
      // Only a record whose number is known is deleted, since the model must drop the same one.
      // With twins n is 0, and the case falls through to keeping it.
      if (n > 0) {
        send(pick({"y", "Y"}), "delete record " + std::to_string(n));
        if (!wait_for_screen(Screen::work_wait, 30)) fail("the delete did not come back to the command list");
        settle(0.02);
        const Files got = read_directory(data_);
        // The entry must be back to 0. It is read here by number, before the model forgets the
        // record, so that the message can name it.
        if (entry(got.at("RECORD.IDX"), n) != 0)
          fail("record " + std::to_string(n) + " is still in RECORD.IDX after its delete");
        model_.erase(n);
        ++figures_.deletes;
        verify("the delete of record " + std::to_string(n));
        return;
      }
      [[fallthrough]];
    case 1:
      send(pick({"n", "N"}), "keep it");
      break;
    case 2:
      send(keys::escape, "escape from the question");
      break;
    default:
      // Should the question stay after such a key, the next pass checks it again by the same
      // last_answer_.
      send(pick({"x", "\r", std::string(keys::down)}), "not an answer");
      break;
  }
}

void Soak::check_loaded_form() {
  // Cleared first, as the comparison holds only until the first key changes a field.
  form_check_due_ = false;
  const int n = shown_record_number(*t_);
  if (editing_new_) {
    if (n != add_number_)
      fail("the add of " + std::to_string(add_number_) + " shows number " + std::to_string(n));
    for (int i = 0; i < 12; ++i) {
      const FieldArea& f = form_fields[static_cast<std::size_t>(i)];
      // An unreadable field gives nullopt, which equals no string, and so fails as well.
      if (ascii_cells(*t_, f.row, f.col, f.width) != std::string(static_cast<std::size_t>(f.width), ' '))
        fail("field " + std::to_string(i + 1) + " of a new record is not blank");
    }
    return;
  }
  if (!model_.contains(n)) fail("the form shows record " + std::to_string(n) + ", never saved");
  const auto shown = form_slot(*t_);
  if (!shown || *shown != model_.at(n))
    fail("record " + std::to_string(n) + " shows differently from how it was saved");
  if (last_answer_.number >= 2 && last_answer_.number != n)
    fail("asked for record " + std::to_string(last_answer_.number) + ", the form shows " + std::to_string(n));
  // The answer was a name, and the record shown must begin with it. After a bare Enter the key is
  // empty, and any record satisfies it.
  if (last_answer_.number == 0) {
    const std::string key = upper(last_answer_.text).substr(0, 20);
    if (model_.at(n).compare(0, key.size(), key) != 0)
      fail("asked for the name '" + key + "', the form shows record " + std::to_string(n));
  }
  ++figures_.forms_checked;
}

// A key in a field changes that field's area and nothing else of the form: not another field, not
// the blank cell after each area that reading the form back relies on, not a label or the frame.
void Soak::check_form_untouched() {
  const int f = field_edited_;
  // Cleared so that run makes this check once for each action in a field and not again after
  // actions elsewhere.
  field_edited_ = 0;
  const Screen s = classify(*t_);
  // An add under a free number blanks the form when its edit is given up. A run of keys may end the
  // field part-way and go on in the next one.
  if (s != Screen::field_edit && s != Screen::edit_window && (s != Screen::work_wait || editing_new_)) return;
  if (field_burst_ && (s != Screen::field_edit || edited_field(*t_) != f)) return;
  // Here now is the form's rows, not the clock. Both pictures leave out the same field f, so only
  // cells outside it are compared.
  const std::vector<std::string> now = form_without_field(*t_, f);
  // The first element is row 2 of the screen, hence the 2 added in the message.
  for (std::size_t i = 0; i < now.size(); ++i)
    if (now[i] != form_before_[i])
      fail("a key in field " + std::to_string(f) + " changed row " + std::to_string(i + 2) +
           " of the form:\n  was [" + form_before_[i] + "]\n  now [" + now[i] + "]");
  ++figures_.field_keys_checked;
}

void Soak::on_field_edit() {
  // Must come before any key is sent: only now does the form still show the record as it was
  // loaded.
  if (form_check_due_) check_loaded_form();
  const int f = edited_field(*t_);
  // When the cursor is on no field row f is 0; run then skips the check of the form, and the texts
  // below use a width of 10.
  field_edited_ = f;
  field_burst_ = false;
  // Taken before the key, as the picture that check_form_untouched compares with.
  form_before_ = form_without_field(*t_, f);
  const int width = f ? form_fields[static_cast<std::size_t>(f - 1)].width : 10;
  switch (weighted({26, 24, 30, 7, 4, 2, 2, 3, 4})) {
    case 0: {
      const std::string text = field_text(f, width);
      if (width <= 2) return send(text.substr(0, 1), "type '" + text.substr(0, 1) + "'");
      // The same 12 as the first part of a long answer, which keeps one send within the type-ahead
      // buffer.
      const std::string part = text.substr(0, 12);
      return send(part, "type '" + part + "'", static_cast<int>(part.size()));
    }
    case 1: {
      static const std::pair<std::string_view, const char*> edit_keys[] = {{keys::home, "Home"},
                                                                           {keys::end, "End"},
                                                                           {keys::left, "Left"},
                                                                           {keys::right, "Right"},
                                                                           {keys::backspace, "Backspace"},
                                                                           {"\b", "Ctrl+H"},
                                                                           {keys::del, "Del"},
                                                                           {keys::ctrl_end, "Ctrl+End"},
                                                                           {keys::ctrl_left, "Ctrl+Left"},
                                                                           {keys::ctrl_right, "Ctrl+Right"}};
      const auto& k = edit_keys[below(static_cast<int>(std::size(edit_keys)))];
      return send(k.first, k.second);
    }
    case 2: {
      switch (weighted({60, 22, 5, 5, 4, 4})) {
        case 0:
          return send(keys::enter, "Enter");
        case 1:
          return send(keys::down, "Down");
        case 2:
          return send(keys::ins, "Insert");
        case 3:
          return send(keys::f(10), "F10");
        case 4:
          return send(keys::ctrl_c, "Ctrl+C");
        default:
          return send("\x1bx", "Alt+X");
      }
    }
    case 3:
      return send(keys::page_down, "PgDn");
    case 4:
      return send(keys::up, "Up");
    case 5:
      return send(keys::page_up, "PgUp");
    case 6:
      return send(keys::escape, "Escape from the field");
    case 7: {
      // Keys a field ignores.
      const std::string k = pick({std::string(keys::tab), keys::f(5), keys::f(9), "\x01"});
      return send(k, "field noise");
    }
    default: {
      // Runs of keys that take the text length below zero or the cursor out of the field, then type
      // there: the field editor's corners.
      const std::string ch(1, static_cast<char>('A' + below(26)));
      std::string burst, what;
      // Between 2 and 9 repeats, so with the keys around them the longest run is 11 keys. add
      // keeps the number of keys apart from the bytes, which are more for special keys.
      int n = 2 + below(8), count = 0;
      auto add = [&](std::string_view k, int times) {
        for (int i = 0; i < times; ++i) burst += k;
        count += times;
      };
      // Only from a field before the last may the run end the field (Ctrl+Right at the end of the
      // text): after field 20 its rest would land in the end-of-edit window as keys that each sound a
      // tone, and the soak would read the window before they are done.
      switch (below(f >= 1 && f < 20 ? 5 : 4)) {
        case 0:
          add(keys::del, n), add(keys::end, 1), add(ch, 1);
          what = std::to_string(n) + " x Del, End, '" + ch + "'";
          break;
        case 1:
          add(keys::end, 1), add(keys::backspace, n), add(ch, 1);
          what = "End, " + std::to_string(n) + " x Backspace, '" + ch + "'";
          break;
        case 2:
          add(keys::ctrl_end, 1), add(keys::end, 1), add(ch, 1), add(keys::del, 1);
          what = "Ctrl+End, End, '" + ch + "', Del";
          break;
        case 3:
          add(keys::end, 1), add(keys::right, 2), add(ch, 2), add(keys::backspace, 1);
          what = "End, 2 x Right, '" + ch + ch + "', Backspace";
          break;
        default:
          n = std::min(n, 5);
          add(keys::ctrl_right, n), add(ch, 1), add(keys::del, 1), add(keys::ctrl_left, 1);
          what = std::to_string(n) + " x Ctrl+Right, '" + ch + "', Del, Ctrl+Left";
          break;
      }
      // Tells check_form_untouched that this run may have moved on to another field, in which case
      // the comparison is skipped.
      field_burst_ = true;
      return send(burst, what, count);
    }
  }
}

void Soak::on_edit_window() {
  switch (weighted({60, 15, 15, 10})) {
    case 0:
      return save_and_check();
    case 1:
      return send(keys::f(2), "continue editing");
    case 2:
      return send(keys::escape, "cancel the edit");
    default:
      return send(pick({"x", std::string(keys::down), keys::f(5), "\r"}), "not a window key");
  }
}

// F1 in the end-of-edit window. The values saved are those on the form now (they were read from the
// screen before the window opened), so the expected bytes come from the screen.
void Soak::save_and_check() {
  // Read before F1 is sent, because the save blanks the form, as is checked further down.
  const auto values = form_values(*t_);
  if (!values) fail("the form shows a field the soak never typed");
  const int n = shown_record_number(*t_);
  if (n < 2) fail("the end-of-edit window shows no record number");
  // The two must be opposites: a new record must not be in the model yet, and a rewritten one must
  // be.
  if (editing_new_ == model_.contains(n))
    fail("record " + std::to_string(n) +
         (editing_new_ ? " exists but is being added" : " is being rewritten but was never saved"));
  // The earlier index is needed to tell the slot count and the record's slot from before the save.
  const Files before = read_directory(data_);
  send(keys::f(1), "save record " + std::to_string(n) + (editing_new_ ? " (new)" : ""));
  if (!wait_for_screen(Screen::work_wait, 30)) fail("the save did not come back to the command list");
  settle(0.02);
  const auto form = form_slot(*t_);
  if (!form || *form != std::string(slot_size, ' ')) fail("the form is not blank after the save");
  const Files after = read_directory(data_);
  const std::string& idx_before = before.at("RECORD.IDX");
  const std::string& idx_after = after.at("RECORD.IDX");
  const int count_before = entry(idx_before, 1), count_after = entry(idx_after, 1);
  if (editing_new_) {
    // The thirty records of the start fill slots 2 to 31, so the first add must raise the count
    // from 31 to 32 and put 32 in the new record's entry.
    if (count_after != count_before + 1 || entry(idx_after, n) != count_after)
      fail("the add of record " + std::to_string(n) + " did not give it the next slot (slots " +
           std::to_string(count_before) + " -> " + std::to_string(count_after) + ", its slot " +
           std::to_string(entry(idx_after, n)) + ")");
    ++figures_.adds;
  } else {
    // A rewrite goes back into the slot the record already has, so both the count and its entry
    // stay as they were.
    if (count_after != count_before || entry(idx_after, n) != entry(idx_before, n))
      fail("the rewrite of record " + std::to_string(n) + " moved it to another slot");
    ++figures_.rewrites;
  }
  // The model changes only now, after the slots were compared, and before verify, which would
  // otherwise report the new bytes as a fault.
  model_[n] = *values;
  editing_new_ = false;
  ++figures_.saves;
  verify("the save of record " + std::to_string(n));
}

void Soak::on_search_wait() {
  switch (weighted({30, 22, 18, 8, 6, 10})) {
    case 0:
      listing_ = {Listing::all, "", false};
      // A key right behind F1 pauses the listing at its first row.
      if (chance(35)) return send(keys::f(1) + " ", "list all, paused", 2);
      return send(keys::f(1), "list all");
    case 1:
      return send(keys::f(2), "search by manufacturer");
    case 2:
      return send(keys::f(3), "search by engines");
    case 3:
      return send(pick({"P", "p"}), "printer toggle");
    case 4:
      return send(pick({"x", std::string(keys::up), "\r", keys::f(5), "1"}), "search noise");
    default:
      return send(keys::escape, "leave the search screen");
  }
}

void Soak::on_search_prompt(Screen s) {
  std::string text;
  // Cleared first, so that a refused or empty answer leaves no listing whose counts on_statistics
  // would check.
  listing_ = {};
  if (s == Screen::manufacturer_prompt) {
    switch (weighted({55, 20, 5, 10, 5, 5})) {
      case 0:
        text = chance(70) ? pick(manufacturers) : lower(pick(manufacturers));
        break;
      case 1:
        text = model_.empty() ? "CESSNA" : trimmed(slot_field(model_.at(live_number()), 7));
        break;
      case 2:
        text = "C";
        break;  // one character: refused with a tone
      case 3:
        text = "";
        break;
      case 4:
        // The whole field is compared, so records with "NORTHWIND" alone must not be counted for
        // this answer.
        text = "NORTHWIND AERO";
        break;
      default:
        return send(keys::escape, "escape at the search prompt");
    }
    // Mirrors the refusal of shorter answers: only with two characters or more is a report
    // expected.
    if (text.size() >= 2) listing_ = {Listing::manufacturer, text, false};
  } else {
    switch (weighted({85, 10, 5})) {
      case 0:
        text = pick({"1", "2", "4", "12", " ", "3", "x"});
        break;
      case 1:
        text = "";
        break;
      default:
        return send(keys::escape, "escape at the search prompt");
    }
    if (!text.empty()) listing_ = {Listing::engines, text, false};
  }
  // A key right behind the answer pauses the report at its first record; a refused answer would take
  // it as the start of the next one.
  const bool pause = listing_.kind != Listing::none && chance(30);
  send(text + "\r" + (pause ? " " : ""), "search for '" + text + "'" + (pause ? ", paused" : ""),
       static_cast<int>(text.size()) + 1 + (pause ? 1 : 0));
}

void Soak::on_listing_paused() {
  switch (weighted({45, 10, 45})) {
    case 0:
      return send(" ", "go on with the listing");
    case 1:
      return send(pick({"x", "\r", keys::f(5)}), "go on with the listing");
    default:
      // How many records came before the stop is not known, so on_statistics leaves the counts of
      // this listing alone.
      listing_.stopped = true;
      return send(keys::escape, "stop the listing");
  }
}

// The counts of a listing that ran to its end follow from the records saved.
void Soak::on_statistics() {
  if (listing_.kind != Listing::none && !listing_.stopped) {
    // Records filed under no letter appear in no listing, so they are left out of both counts.
    const std::vector<std::string> records = listed_records(model_);
    int matched = 0;
    for (const auto& r : records) {
      if (listing_.kind == Listing::all) {
        ++matched;
      } else if (listing_.kind == Listing::manufacturer) {
        // The answer's case does not matter: "cessna" counts records whose field 7 is "CESSNA"
        // followed by blanks.
        matched += trim_right(slot_field(r, 7)) == upper(listing_.text);
      } else {
        const std::string t = trim_right(upper(listing_.text));
        // Byte 20 is the first of field 2, as field 1 takes bytes 0 to 19. Only the first
        // character counts: "12" matches "1" and "12" alike. A blank answer is trimmed to nothing
        // and matches none.
        matched += !t.empty() && r[20] == t[0];
      }
    }
    const int shown_matched = statistics_number(*t_, 12), shown_searched = statistics_number(*t_, 13);
    // The number searched covers all listed records, whatever was asked for. A count missing from
    // the screen reads as -1 and fails here too.
    if (shown_searched != static_cast<int>(records.size()) || shown_matched != matched)
      fail("the listing counted " + std::to_string(shown_matched) + " of " + std::to_string(shown_searched) +
           ", the saved records give " + std::to_string(matched) + " of " + std::to_string(records.size()));
    ++figures_.listings_checked;
  }
  listing_ = {};
  send(pick({" ", "\r", "x", keys::f(5)}), "any key");
}

// ---- the run ----

void Soak::program_ended() {
  // -1 stands for a program that has not finished within ten seconds, and is reported as a failure
  // below.
  const int st = t_->wait_exit(10).value_or(-1);
  // Tested before the exit status, so that the report gives the program's own message rather than
  // a bare number.
  if (classify(*t_) == Screen::fatal) fail("the fatal-error screen appeared: " + t_->row(13));
  if (st == -1 || !WIFEXITED(st) || WEXITSTATUS(st) != 0)
    fail("the program ended with " + describe_status(st));
  if (!exit_expected_) fail("the program ended by itself");
  ++figures_.restarts;
  start_program();
}

// Keys that lead back to the main menu from each screen.
void Soak::leave_to_menu() {
  for (int i = 0; i < 80; ++i) {
    const Screen s = stable_screen();
    // The restart already ends at the main menu, so nothing is left to do here.
    if (!t_->running()) return program_ended();
    last_screen_ = s;
    if (s == Screen::main_menu) return;
    if (s == Screen::statistics) {
      // Even on the way out the counts are checked; on_statistics also sends the key that leaves
      // the screen.
      on_statistics();
    } else if (s == Screen::report_choice) {
      send("3", "main menu");
    } else if (s == Screen::information || s == Screen::work_help) {
      send(" ", "any key");
    } else if (s == Screen::install_confirm || s == Screen::install_overwrite ||
               s == Screen::delete_question) {
      // Always no, so that leaving neither deletes a record nor installs over the data base.
      send("n", "no");
    } else {
      send(keys::escape, "escape");
    }
    settle(0.02);
  }
  fail("could not get back to the main menu");
}

void Soak::run() {
  start_program();
  // Also stores the first signature; without it the first pass of the loop would count an
  // unforeseen write.
  verify("the start");
  const double end = now() + seconds_;
  while (now() < end) {
    const Screen s = stable_screen();
    if (t_->running()) {
      act(s);
      // Counted after act, so that the log lines of one action carry the same number, starting at
      // 0.
      ++figures_.actions;
      settle(0.02);
      // field_edited_ is set only when the action was in a field; the check needs the output
      // settled and the program alive.
      if (field_edited_ && t_->running()) check_form_untouched();
    }
    if (!t_->running()) {
      program_ended();
      continue;
    }
    // Saves, deletes and re-installations have verified themselves and renewed the signature. Any
    // other change is counted and checked against the unchanged model, so a file rewritten with
    // the same records passes.
    if (signature() != signature_) {
      ++figures_.unforeseen_writes;
      verify("a file change after " + (log_.empty() ? std::string("the start") : log_.back()));
    }
  }
  // Time may run out on any screen, and the clean exit tested below is only offered by the main
  // menu.
  leave_to_menu();
  last_screen_ = Screen::main_menu;
  send("6", "exit to DOS");
  const int st = t_->wait_exit(15).value_or(-1);
  if (st == -1 || !WIFEXITED(st) || WEXITSTATUS(st) != 0)
    fail("the program did not end cleanly through its menu: " + describe_status(st));
  close_slave();
  // Checked once more after the program has gone, so that anything it wrote while ending is
  // covered.
  verify("the end");
}

}  // namespace soak
