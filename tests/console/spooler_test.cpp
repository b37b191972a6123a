// The printer on the print spooler, against a private scheduler: readiness, one job per document
// with its title and the UTF-8 text of its pages, a document cut short thrown away, failures as
// printer errors, and the automatic choice between LPT1.PRN and the spooler's default destination.
#include "console/printer/spooler.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "console/printer/page_text.h"
#include "console/printer/printer_choice.h"
#include "private_spooler.h"

namespace {

using console::SpoolerPrinter;
using Readiness = console::SpoolerPrinter::Readiness;
using test_spooler::PrivateSpooler;
namespace fs = std::filesystem;

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int error_of(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const console::Error& e) {
    return e.number;
  }
  return 0;
}

class SpoolerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The default action, so that a SIGPIPE escaping the spooler's client would end this program.
    signal(SIGPIPE, SIG_DFL);
    // The default destination is the private scheduler's own, not one the test runner names.
    for (const char* v : {"LPDEST", "PRINTER"}) ::unsetenv(v);
    spooler.add_text_queue("paper");
    spooler.add_text_queue("idle");
  }
  PrivateSpooler spooler;
};

TEST_F(SpoolerTest, ReadyWhenTheDestinationExistsAcceptsJobsAndIsNotStopped) {
  EXPECT_EQ(SpoolerPrinter("", spooler.server()).check(), Readiness::no_default);
  spooler.set_default("paper");
  spooler.add_text_queue("stopped");
  spooler.stop_queue("stopped");
  spooler.add_text_queue("refusing");
  spooler.reject_jobs("refusing");
  struct Case {
    const char* destination;
    Readiness readiness;
  };
  for (const Case& c :
       {Case{"", Readiness::ready}, Case{"idle", Readiness::ready}, Case{"stopped", Readiness::not_ready},
        Case{"refusing", Readiness::not_ready}, Case{"no-such-queue", Readiness::not_ready}}) {
    SCOPED_TRACE(c.destination);
    EXPECT_EQ(SpoolerPrinter(c.destination, spooler.server()).check(), c.readiness);
  }
  EXPECT_EQ(SpoolerPrinter("paper", "/nonexistent/spooler.sock").check(), Readiness::no_spooler);
}

TEST_F(SpoolerTest, ASpoolerThatNeverAnswersIsNotReadyWithinTheBound) {
  // A socket that takes connections into its backlog and never reads: libcups would wait forever.
  const std::string path = (fs::temp_directory_path() / ("velair_mute_" + std::to_string(getpid()))).string();
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
  ::unlink(path.c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::listen(fd, 8), 0);
  for (const char* destination : {"", "paper"}) {
    SCOPED_TRACE(destination);
    const auto start = std::chrono::steady_clock::now();
    SpoolerPrinter mute(destination, path);
    EXPECT_FALSE(mute.ready());
    EXPECT_LT(seconds_since(start), 1.0);
  }
  ::close(fd);
  ::unlink(path.c_str());
}

TEST_F(SpoolerTest, WithoutTheClientLibraryThereIsNoSpoolerAndNothingIsSent) {
  spooler.set_default("paper");
  ASSERT_EQ(SpoolerPrinter("", spooler.server()).check(), Readiness::ready);
  // A file that does not exist, and a library that lacks the spooler's functions.
  for (const char* library : {"libvelair-no-such-library.so.0", "libm.so.6"}) {
    SCOPED_TRACE(library);
    EXPECT_EQ(SpoolerPrinter("", spooler.server(), library).check(), Readiness::no_spooler);
    SpoolerPrinter named("paper", spooler.server(), library);
    EXPECT_FALSE(named.ready());
    named.begin_document("ALL AIRCRAFT");
    EXPECT_EQ(error_of([&] { named.send("first line\r\n"); }), console::err::device_unavailable);
    EXPECT_EQ(error_of([&] { named.end_document(); }), 0);
    EXPECT_EQ(named.last_job(), 0);
  }
  EXPECT_TRUE(spooler.jobs().empty());
}

TEST_F(SpoolerTest, OneDocumentIsOneJobWithItsTitleAndTheTextOfItsPages) {
  SpoolerPrinter p("paper", spooler.server());
  ASSERT_TRUE(p.ready());
  const std::string printed = "   MANUFACTURER D\x99RNIER\r\n\r\n\xc9\xcd\xbb\r\n\f\r\n\r\n";
  p.begin_document("MANUFACTURER D\x99RNIER");
  for (std::size_t at = 0; at < printed.size(); at += 7) p.send(printed.substr(at, 7));
  p.end_document();
  ASSERT_GT(p.last_job(), 0);
  // A document that prints nothing makes no job.
  p.begin_document("ENGINES 7");
  p.send("\f\r\n");
  p.end_document();

  ASSERT_TRUE(spooler.wait_until_done(20));
  const auto jobs = spooler.jobs();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].id, p.last_job());
  EXPECT_EQ(jobs[0].title, "MANUFACTURER D\u00d6RNIER");
  EXPECT_EQ(jobs[0].state, 9);  // completed
  EXPECT_EQ(spooler.job_document(jobs[0].id), console::page_text(printed));
  EXPECT_EQ(spooler.job_document(jobs[0].id), "   MANUFACTURER D\u00d6RNIER\n\n\u2554\u2550\u2557");
  EXPECT_EQ(spooler.output("paper"), spooler.job_document(jobs[0].id));
}

// A report that an error cuts short leaves its document open: the next one, or the printer's end,
// throws it away, and nothing of it is printed.
TEST_F(SpoolerTest, ADocumentCutShortIsThrownAwayNotPrinted) {
  {
    SpoolerPrinter p("paper", spooler.server());
    ASSERT_TRUE(p.ready());
    p.begin_document("CUT SHORT");
    p.send("first line\r\n");
    p.begin_document("WHOLE");
    p.send("the whole document\r\n");
    p.end_document();
    p.begin_document("CUT SHORT");
    p.send("first line\r\n");
  }
  ASSERT_TRUE(spooler.wait_until_done(20));
  int completed = 0;
  for (const auto& job : spooler.jobs()) {
    SCOPED_TRACE(job.title);
    EXPECT_EQ(job.state, job.title == "WHOLE" ? 9 : 7);  // completed, or canceled
    completed += job.state == 9;
  }
  EXPECT_EQ(completed, 1);
  EXPECT_EQ(spooler.output("paper"), "the whole document");
}

TEST_F(SpoolerTest, ASpoolerThatGoesAwayFailsTheRestOfTheDocumentAtOnce) {
  SpoolerPrinter p("paper", spooler.server());
  ASSERT_TRUE(p.ready());
  p.begin_document("ALL AIRCRAFT");
  p.send("first line\r\n");
  spooler.kill();
  // The first write or two may still land in the socket's buffer; then every send fails.
  int first_error = 0;
  for (int k = 0; k < 2000 && first_error == 0; ++k)
    first_error = error_of([&] { p.send(std::string(200, 'x') + "\r\n"); });
  EXPECT_TRUE(console::is_printer_error(first_error)) << first_error;
  const auto start = std::chrono::steady_clock::now();
  for (int k = 0; k < 100; ++k)
    EXPECT_EQ(error_of([&] { p.send("row\r\n"); }), console::err::device_unavailable);
  EXPECT_LT(seconds_since(start), 0.5);
  EXPECT_EQ(error_of([&] { p.end_document(); }), 0);
  EXPECT_EQ(p.last_job(), 0);
  EXPECT_NE(p.check(), Readiness::ready);
}

TEST_F(SpoolerTest, LptFileWinsAndANewOneIsMadeOnlyWithoutASpoolerDefault) {
  const fs::path dir = fs::temp_directory_path() / ("velair_choice_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string lpt = (dir / "LPT1.PRN").string();
  enum class Spooler { none, queues_no_default, with_default };
  struct Case {
    const char* what;
    bool lpt_present;
    Spooler spooler;
    bool to_spooler;
  };
  // In this order: the scheduler's default, once set, stays.
  for (const Case& c :
       {Case{"no spooler: a new LPT1.PRN", false, Spooler::none, false},
        Case{"queues but no default: a new LPT1.PRN", false, Spooler::queues_no_default, false},
        Case{"LPT1.PRN present wins", true, Spooler::with_default, false},
        Case{"the spooler's default", false, Spooler::with_default, true}}) {
    SCOPED_TRACE(c.what);
    fs::remove(lpt);
    if (c.lpt_present) std::ofstream(lpt).put('\0');
    if (c.spooler == Spooler::with_default) spooler.set_default("paper");
    console::ChosenPrinter p({}, c.spooler == Spooler::none ? "/nonexistent/spooler.sock" : spooler.server(),
                             lpt);
    EXPECT_TRUE(p.ready());
    EXPECT_EQ(p.uses_spooler(), c.to_spooler);
    EXPECT_EQ(fs::exists(lpt), !c.to_spooler);
  }
  fs::remove_all(dir);
}

}  // namespace
