#pragma once
// The soak: the built program in a real terminal emulator, in a temporary working directory with a
// data base, fed a seeded stream of random but weighted keys chosen by the screen it shows. After every
// save and delete it sees (by the screen and by the files changing) the checker reads the data files
// and holds them against the model of every record saved so far.
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "data_base.h"
#include "harness.h"
#include "screens.h"

namespace soak {

struct Figures {
  long keys = 0, actions = 0;
  long saves = 0, adds = 0, rewrites = 0, deletes = 0, reinstalls = 0;
  long forms_checked = 0;       // records fetched onto the form and compared with the model
  long listings_checked = 0;    // statistics windows whose counts were compared with the model
  long restarts = 0;            // program ends through the menu, started again
  long recoveries = 0;          // keys sent to get off a screen the soak did not recognise
  long unforeseen_writes = 0;   // file changes outside a save, delete or installation (all checked)
  long field_keys_checked = 0;  // keys in a field after which the rest of the form was compared
};

// A soak failure: what went wrong, with the recent keys and the screen.
class Failure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Soak {
 public:
  Soak(uint64_t seed, double seconds);
  ~Soak();
  Soak(const Soak&) = delete;
  Soak& operator=(const Soak&) = delete;

  // Runs for the set time, then leaves the program through its menu. Throws Failure.
  void run();
  std::string summary() const;
  const Figures& figures() const { return figures_; }

 private:
  struct Answer {
    std::string text;
    int number = 0;  // what the record lookup makes of an all-digit answer; 0 for a name
  };
  struct Listing {
    enum Kind { none, all, manufacturer, engines } kind = none;
    std::string text;
    bool stopped = false;
  };
  enum class InstallPlan { empty, escape, answer_no, overwrite_no, reinstall };

  // The program and the terminal.
  void start_program();
  void program_ended();
  void close_slave();
  int input_pending() const;
  void pump_for(double seconds);
  void settle(double quiet);
  void send(std::string_view bytes, std::string what, int keys = 1);
  Screen stable_screen();
  bool wait_for_screen(Screen s, double timeout);
  [[noreturn]] void fail(const std::string& why) const;
  std::string context() const;

  // The data base.
  void verify(const std::string& after);
  std::map<std::string, std::pair<uintmax_t, long long>> signature() const;

  // Choices.
  int below(int n);
  bool chance(int percent) { return below(100) < percent; }
  int weighted(std::initializer_list<int> weights);
  std::string pick(const std::vector<std::string>& v) {
    return v[static_cast<std::size_t>(below(static_cast<int>(v.size())))];
  }
  int live_number();
  int free_number();
  Answer record_answer(bool after_list);
  std::string name_text();
  std::string field_text(int field, int width);

  // One action on each screen.
  void act(Screen s);
  void on_main_menu();
  void on_install(Screen s);
  void on_work_wait();
  void on_record_prompt();
  void on_add_prompt();
  void on_delete_question();
  void on_field_edit();
  void on_edit_window();
  void on_search_wait();
  void on_search_prompt(Screen s);
  void on_listing_paused();
  void on_statistics();
  void check_loaded_form();
  void check_form_untouched();
  void save_and_check();
  void reinstall_and_check();
  void leave_to_menu();

  uint64_t seed_;
  double seconds_;
  std::mt19937_64 rng_;
  e2e::TempDir dir_;
  std::string data_;
  std::unique_ptr<e2e::Terminal> t_;
  int slave_ = -1;  // the program's side of the terminal, to see whether it has taken every key
  std::size_t bytes_at_send_ = 0;
  double first_output_wait_ = 0.15;
  bool exit_expected_ = false;
  int trace_ = 0;  // SOAK_TRACE: 1 prints every action, 2 also the screen before it

  Model model_;
  std::map<std::string, std::pair<uintmax_t, long long>> signature_;
  int slots_seen_ = 0;
  std::size_t dat_size_seen_ = 0;
  CheckFigures checks_;
  Figures figures_;

  // What the recent keys lead the soak to expect.
  Screen last_screen_ = Screen::unknown;
  Answer last_answer_;
  bool form_check_due_ = false;
  bool editing_new_ = false;  // the edit session is an add under a free number
  int add_number_ = 0;
  Listing listing_;
  int field_edited_ = 0;                  // the field the last key went to, 0 when it went elsewhere
  bool field_burst_ = false;              // it was a run of keys that may have left the field
  std::vector<std::string> form_before_;  // the form without that field, before the key
  InstallPlan install_plan_ = InstallPlan::empty;

  std::deque<std::string> log_;
  std::vector<std::string> unknown_screens_;
};

}  // namespace soak
