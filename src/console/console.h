#pragma once
// The console: the 80 x 25 cell screen, the keyboard queue, the clock, the speaker and the printer.
// Screens draw into the cells the console keeps; a back end only shows the cells, feeds keys and
// ticks, and makes sounds. Rows 1..25 and columns 1..80 are 1-based everywhere.
#include <array>
#include <cstdint>
#include <ctime>
#include <deque>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "console/error.h"
#include "console/screen/keys.h"

namespace console {

inline constexpr int screen_rows = 25;
inline constexpr int screen_cols = 80;
inline constexpr double ticks_per_second = 18.2065;  // the PC timer tick rate
inline constexpr std::size_t key_buffer_size = 15;   // the PC type-ahead buffer

struct Cell {
  uint8_t ch = 32;   // code page 437
  uint8_t attr = 7;  // background * 16 + foreground, +128 for blink
  bool operator==(const Cell&) const = default;
};

struct Screen {
  std::array<Cell, screen_rows * screen_cols> cells{};
  int cursor_row = 1, cursor_col = 1;
  bool cursor_visible = false;
  int cursor_start = 6, cursor_stop = 7;  // scan lines of the cursor shape, 0..31
  int border = 0;
  // Whole-screen clears so far, and the colours of the last. Everything drawn since a clear was drawn
  // after it, so a back end that sees the count move may clear its own screen first and then show
  // what differs from the blanks.
  unsigned clears = 0;
  uint8_t clear_attr = 7;
  Cell& at(int row, int col) { return cells[(row - 1) * screen_cols + (col - 1)]; }
  const Cell& at(int row, int col) const { return cells[(row - 1) * screen_cols + (col - 1)]; }
};

// A key as the PC keyboard buffer holds it: the character code (0 for an extended key) and the scan code.
struct RawKey {
  uint8_t ascii = 0;
  uint8_t scan = 0;
  bool operator==(const RawKey&) const = default;
};

// What the platform provides. The terminal and the headless test back end implement it.
class Backend {
 public:
  virtual ~Backend() = default;
  // Show the screen model; only what changed since the last call needs to go out.
  virtual void present(const Screen& screen) = 0;
  // Read pending input into the queue (at most key_buffer_size keys; extra keys are dropped), waiting
  // up to timeout_seconds (negative: without limit) until the queue holds a key. Returns whether it does.
  virtual bool wait_input(std::deque<RawKey>& queue, double timeout_seconds) = 0;
  // Monotonic seconds since an arbitrary start.
  virtual double seconds() = 0;
  // Sleep for a while, still collecting keys typed meanwhile.
  virtual void idle(std::deque<RawKey>& queue, double seconds) = 0;
  virtual std::tm local_time() = 0;
  // Bit 5 Num Lock, bit 6 Caps Lock (the PC keyboard flag byte).
  virtual uint8_t lock_flags() = 0;
  // Sound frequency hz for the given seconds; returns when the tone has ended.
  virtual void sound(std::deque<RawKey>& queue, int hz, double seconds) = 0;
  virtual void bell() = 0;
  // Replace this program by the program at host_path. Returns only on failure, with the errno.
  virtual int exec_program(const std::string& host_path) = 0;
};

// Where printer output goes: the printer the user chose (a file, a FIFO, a device or the spooler) in
// the program, memory in tests.
class Printer {
 public:
  virtual ~Printer() = default;
  virtual bool ready() = 0;
  // Sends one item's bytes; raises error 24, 25, 27 or 68 when they cannot be sent.
  virtual void send(std::string_view bytes) = 0;
  // A document (one report) begins: what is sent until its end belongs together, under this title
  // (code page 437). A spooler makes one job of it; a file or device takes the bytes as they come.
  virtual void begin_document(std::string_view) {}
  // The document's last item has been sent. Raises like send when it cannot be handed over.
  virtual void end_document() {}
};

struct Console {
  Backend* backend = nullptr;
  Printer* printer = nullptr;
  Screen screen;
  int foreground = 7;  // 0..31, 16..31 blink
  int background = 0;  // 0..7
  int scroll_top = 1, scroll_bottom = 24;
  bool key_line_hidden = false;
  std::array<std::string, key_code::function_key_count> function_keys{};  // F1..F9, empty = not assigned
  std::deque<RawKey> keys;
  int printer_column = 1;
  double last_present = -1.0;  // backend seconds of the last present
  bool dirty = true;           // cells changed since the last present
  // A character went into column 80: the cursor stays there and the next character starts the next row.
  bool wrap_pending = false;
  // The trap's saved error number and line (0 when none).
  int saved_error_number = 0, saved_error_line = 0;
  int printer_errors_dropped = 0;  // failed printer items dropped by the trap's printer reaction
  // Rows a second of a listing shown on the screen alone; 0: as fast as it goes (the program sets it
  // from VELAIR_LIST_RATE, see listing_rate).
  double listing_rate = 0;
};

// ---- flushing and waiting (no busy waits: every wait blocks on the input) ----
void flush(Console& c);                                 // present the cells now if anything changed
bool key_waiting(Console& c);                           // without waiting
bool wait_for_key(Console& c, double timeout_seconds);  // flushes first; negative timeout = no limit
double ticks(Console& c);                               // the 18.2 Hz tick counter
void idle_ticks(Console& c, double n);  // flushes, then waits n ticks (keys typed meanwhile are queued)

// ---- screen and cursor ----
void clear_screen(Console& c);
void move_cursor(Console& c, int row, int column);
void set_cursor(Console& c, std::optional<int> visible, std::optional<int> start = std::nullopt,
                std::optional<int> stop = std::nullopt);
void set_colours(Console& c, int foreground, int background);
void set_colours(Console& c, int foreground, int background, int border);
int cursor_row(const Console& c);
int cursor_column(const Console& c);
int read_cell(const Console& c, int row, int column);
void set_scroll_window(Console& c, int top, int bottom);
// Cells written directly: no control characters, no cursor move, no scroll or wrap.
void write_cells(Console& c, std::string_view text, int row, int column, uint8_t attribute, int page = 0,
                 int no_retrace_wait = 1);

// ---- text output ----
void write_text(Console& c, std::string_view text);
void write_line(Console& c, std::string_view text = {});
void write_number(Console& c, int16_t n);
void write_number(Console& c, float n);
void write_number_line(Console& c, int16_t n);
void write_number_line(Console& c, float n);
void tab_to(Console& c, int column);
void write_spaces(Console& c, int n);

// A value for format_using: a number or a text.
struct UsingValue {
  bool is_text = false;
  double number = 0;
  std::string text;
  UsingValue(int n) : number(n) {}
  UsingValue(double n) : number(n) {}
  UsingValue(std::string_view t) : is_text(true), text(t) {}
  UsingValue(const char* t) : is_text(true), text(t) {}
  UsingValue(const std::string& t) : is_text(true), text(t) {}
};
std::string format_using(std::string_view templ, std::initializer_list<UsingValue> values);

// ---- numbers as text ----
std::string number_text(int16_t n);
std::string number_text(float n);
double text_value(std::string_view text);

// ---- keyboard ----
std::string poll_key(Console& c);
void set_function_key(Console& c, int number, std::string_view text);
void hide_key_line(Console& c);
uint8_t keyboard_flags(Console& c);

// ---- bell and clock ----
void beep(Console& c);
std::string today(Console& c);        // "mm-dd-yyyy"
std::string time_of_day(Console& c);  // "hh:mm:ss"
void wait_seconds(Console& c, int n);
void count_pause(Console& c, int n);

// ---- the pace of a screen listing ----
// The variable that sets it: rows a second, a decimal number; 0 for no pacing.
inline constexpr std::string_view listing_rate_variable = "VELAIR_LIST_RATE";
// A row a clock tick, the pace of the PC the reports were made for.
inline constexpr double default_listing_rate = ticks_per_second;
// The rate the variable's value gives: the default when it is not set or is no number >= 0.
double listing_rate(std::optional<std::string_view> value);

// ---- programs ----
// Ends this program and starts the one at the DOS path; raises 53 or 76 when it cannot be found.
void run_program(Console& c, std::string_view dos_path);

// ---- sound ----
void tone(Console& c, int frequency, double ticks);
void play_tune(Console& c, std::string_view macro);

// ---- printer ----
void printer_write_text(Console& c, std::string_view text);
void printer_write_line(Console& c, std::string_view text = {});
void printer_tab_to(Console& c, int column);
void printer_write_spaces(Console& c, int n);
bool printer_ready(Console& c, int port = 1);
// One report's output, from its first printed line to its last: a failure is dropped as for an item.
void printer_begin_report(Console& c, std::string_view title);
void printer_end_report(Console& c);

// The attribute of the current colours.
uint8_t current_attribute(const Console& c);

}  // namespace console
