// Paper through the print spooler, in a real terminal against a private scheduler: each listing on
// SHEET PAPER is one job whose text is what the report command writes and whose PDF has the same
// pages; a stopped destination is not ready; a scheduler killed during a report leaves the listing
// running; and which printer --printer, VELAIR_PRINTER and LPT1.PRN choose. The report command
// with --printer makes one job of its pages, as the full-screen program does; and its text through
// lp as the README shows it keeps its pages whole.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "commands/program.h"
#include "harness.h"
#include "private_spooler.h"
#include "search_steps.h"

namespace {

using e2e::Terminal;
using test_spooler::PrivateSpooler;
namespace keys = e2e::keys;

// The records as an import file: n aircraft, every third one a twin, the most of them Cessnas.
std::string fleet_csv(int n) {
  std::string csv = "number,aircraft,engines,manufacturer,year,smoh,total_hours,service_ceiling\n";
  for (int k = 0; k < n; ++k) {
    const char* maker = k % 4 == 3 ? "PIPER" : "CESSNA";
    csv += std::to_string(2 + k) + "," + static_cast<char>('A' + k % 26) + "IRCRAFT " + std::to_string(k) +
           "," + (k % 3 == 0 ? "2" : "1") + "," + maker + ",1978,900,3400,14200\n";
  }
  // A name in code page 437 with box-drawing characters.
  csv += std::to_string(2 + n) + ",M\u00fcNCHEN \u2554\u2550\u2557,2,D\u00d6RNIER,1961,100,200,9000\n";
  return csv;
}

// The pages of a job's text: the lines with something on them, page by page.
std::vector<int> inked_lines(const std::string& text) {
  std::vector<int> pages(1, 0);
  std::size_t at = 0;
  while (at <= text.size()) {
    const std::size_t end = text.find_first_of("\n\f", at);
    const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (line.find_first_not_of(' ') != std::string::npos) ++pages.back();
    if (end == std::string::npos) break;
    if (text[end] == '\f') pages.push_back(0);
    at = end + 1;
  }
  return pages;
}

struct SpoolerRun {
  PrivateSpooler spooler;
  e2e::TempDir dir;
  std::unique_ptr<Terminal> t;

  explicit SpoolerRun(int aircraft = 60) {
    spooler.add_text_queue("paper");
    spooler.set_default("paper");
    const std::string db = dir.file("VLR/AIRCRAFT");
    EXPECT_EQ(commands_test::run_program(dir.path(), {"install", "--empty", "--dir", db}).status, 0);
    const auto imported =
        commands_test::run_program(dir.path(), {"import", "--dir", db, "-"}, fleet_csv(aircraft));
    EXPECT_EQ(imported.status, 0) << imported.err;
    e2e::write_file(
        dir.file("PARM.OVL"),
        "\"C:\\VLR\\\",\"C:\\VLR\\ADV\\\",\"C:\\FLY\\\",\"C:\\VLR\\AIRPORT\\\",\"C:\\VLR\\AIRCRAFT\\\","
        "\"Wilbur T. Skylander\",15,0,\"(555) 010-0199\"\r\n");
  }
  void start(std::vector<std::string> args = {}, std::vector<std::string> env = {}) {
    e2e::Options o = e2e::in_dir(dir.path());
    o.args = std::move(args);
    o.env = std::move(env);
    o.env.push_back(spooler.environment());
    t = std::make_unique<Terminal>(o);
  }
  bool search_screen(const char* state) { return e2e::search_screen(*t, state); }
  bool to_search_screen(const char* choice, const char* state) {
    return e2e::to_search_screen(*t, choice, state);
  }
  bool statistics(int matched) { return e2e::statistics(*t, matched); }
  // Runs a listing: F1, or F2 / F3 with the text typed at its prompt.
  void run_listing(int key, const std::string& text) {
    t->send(keys::f(key));
    if (key == 1) return;
    ASSERT_TRUE(t->wait_for_text(22, "Enter")) << t->dump();
    t->send(text + "\r");
  }
  bool leaves() { return e2e::leaves(*t); }
  std::string report(const std::vector<std::string>& args) {
    const auto r = commands_test::run_program(dir.path(), args);
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
  }
};

TEST(PaperThroughTheSpooler, EachListingIsOneJobOfTheReportCommandsPages) {
  SpoolerRun run;
  run.spooler.add_pdf_queue("pdf");
  run.spooler.set_default("pdf");
  run.start();
  struct Listing {
    int key;
    std::string typed, title;
    int matched;
    std::vector<std::string> report;
  };
  const std::vector<Listing> listings = {
      {1, "", "ALL AIRCRAFT", 61, {"report"}},
      {2, "cessna", "MANUFACTURER CESSNA", 45, {"report", "--by", "manufacturer", "cessna"}},
      {3, "2", "ENGINES 2", 21, {"report", "--by", "engines", "2"}},
  };
  for (std::size_t k = 0; k < listings.size(); ++k) {
    const Listing& l = listings[k];
    SCOPED_TRACE(l.title);
    ASSERT_TRUE(run.to_search_screen("2", "ON ")) << run.t->dump();
    run.run_listing(l.key, l.typed);
    ASSERT_TRUE(run.statistics(l.matched)) << run.t->dump();
    // The job is handed over while the statistics window is up.
    ASSERT_TRUE(run.t->wait_until([&] { return run.spooler.jobs().size() == k + 1; }, 10)) << run.t->dump();
    ASSERT_TRUE(run.spooler.wait_until_done(60));
    const PrivateSpooler::Job job = run.spooler.jobs().back();
    EXPECT_EQ(job.title, l.title);
    EXPECT_EQ(job.state, 9);  // completed
    const std::string text = run.spooler.job_document(job.id);
    EXPECT_EQ(text, run.report(l.report));
    const std::string pdf = run.dir.file("job.pdf");
    e2e::write_file(pdf, run.spooler.output("pdf"));
    EXPECT_EQ(test_spooler::pdf_page_lines(pdf), inked_lines(text));
    run.t->send(" ");
    ASSERT_TRUE(run.search_screen("OFF")) << run.t->dump();
    run.t->send(keys::escape);
  }
  ASSERT_TRUE(run.t->wait_for_text(16, "6  EXIT TO DOS", 15)) << run.t->dump();
  run.t->send("6");
  const auto status = run.t->wait_exit();
  EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  // Two full pages and the rest of the alphabetical listing; the closing block ends its last page.
  const std::string all = run.spooler.job_document(run.spooler.jobs().front().id);
  EXPECT_EQ(inked_lines(all).size(), 2u);
  EXPECT_NE(all.find("\n  62 M\u00fcNCHEN \u2554\u2550\u2557"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(run.dir.file("LPT1.PRN")));
}

TEST(PaperThroughTheSpooler, AStoppedDestinationIsNotReady) {
  SpoolerRun run(3);
  run.spooler.stop_queue("paper");
  run.start();
  ASSERT_TRUE(run.t->wait_for_text(16, "6  EXIT TO DOS", 15)) << run.t->dump();
  run.t->send("2");
  ASSERT_TRUE(run.t->wait_for_text("3  MAIN MENU")) << run.t->dump();
  run.t->send("2");
  ASSERT_TRUE(run.t->wait_for_text(18, "Printer is not ready")) << run.t->dump();
  ASSERT_TRUE(run.t->wait_until([&] { return run.t->row(18).find("not ready") == std::string::npos; }))
      << run.t->dump();
  // Keys typed before the choice listens again are dropped: it is repeated until it is taken.
  bool entered = false;
  for (int tries = 0; tries < 10 && !entered; ++tries) {
    run.t->send("1");
    entered = run.t->wait_for_text_at(2, 76, "OFF", 1);
  }
  ASSERT_TRUE(entered && run.search_screen("OFF")) << run.t->dump();
  run.t->send("p");
  ASSERT_TRUE(run.t->wait_for_text(12, "Your Printer is not ready")) << run.t->dump();
  ASSERT_TRUE(run.t->wait_until([&] { return run.t->row(12).find("not ready") == std::string::npos; }))
      << run.t->dump();
  EXPECT_EQ(run.t->text(2, 76, 3), "OFF");
  EXPECT_TRUE(run.leaves()) << run.t->dump();
  EXPECT_TRUE(run.spooler.jobs().empty());
  EXPECT_FALSE(std::filesystem::exists(run.dir.file("LPT1.PRN")));
}

TEST(PaperThroughTheSpooler, ASchedulerKilledDuringAReportLeavesTheListingRunning) {
  SpoolerRun run(400);
  run.start();
  ASSERT_TRUE(run.to_search_screen("2", "ON ")) << run.t->dump();
  // The key typed ahead pauses the listing after its first row, which started the job.
  run.t->send(keys::f(1) + " ");
  ASSERT_TRUE(run.t->wait_until([&] { return run.spooler.jobs().size() == 1; }, 10)) << run.t->dump();
  run.spooler.kill();
  run.t->send(" ");
  ASSERT_TRUE(run.statistics(401)) << run.t->dump();
  EXPECT_TRUE(run.t->running());
  run.t->send(" ");
  ASSERT_TRUE(run.search_screen("OFF")) << run.t->dump();
  EXPECT_TRUE(run.leaves()) << run.t->dump();
}

TEST(PaperThroughTheSpooler, TheReportCommandPrintsOneJobOfItsPages) {
  SpoolerRun run(100);
  run.spooler.add_pdf_queue("pdf");
  run.spooler.set_default("pdf");
  run.spooler.add_text_queue("refusing");
  run.spooler.reject_jobs("refusing");
  const std::string pages = run.report({"report"});
  ASSERT_EQ(inked_lines(pages).size(), 3u);
  test_support::set_environment("CUPS_SERVER", run.spooler.server());
  const auto printed = commands_test::run_program(run.dir.path(), {"report", "--printer"});
  const auto named = commands_test::run_program(run.dir.path(), {"report", "--printer", "lp:refusing"});
  test_support::set_environment("CUPS_SERVER", std::nullopt);
  EXPECT_EQ(printed.status, 0) << printed.err;
  EXPECT_EQ(printed.out, "ALL AIRCRAFT: 3 pages printed\n");
  EXPECT_EQ(named.status, 1);
  EXPECT_EQ(named.err, "velair-aircraft: printer lp:refusing: not ready\n");
  ASSERT_TRUE(run.spooler.wait_until_done(60));
  const auto jobs = run.spooler.jobs();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].title, "ALL AIRCRAFT");
  EXPECT_EQ(jobs[0].state, 9);
  EXPECT_EQ(run.spooler.job_document(jobs[0].id), pages);
  const std::string pdf = run.dir.file("job.pdf");
  e2e::write_file(pdf, run.spooler.output("pdf"));
  EXPECT_EQ(test_spooler::pdf_page_lines(pdf).size(), 3u);

  // The text piped to lp: the text filter's default margins push every page of 66 lines over onto
  // a second sheet; the README's options keep them whole.
  const std::string text = run.dir.file("all.txt");
  e2e::write_file(text, pages);
  for (const auto& [options, sheets] : std::vector<std::pair<std::vector<std::string>, std::size_t>>{
           {{}, 5u}, {{"-o", "page-top=0", "-o", "page-bottom=0"}, 3u}}) {
    SCOPED_TRACE(testing::PrintToString(options));
    std::vector<std::string> lp{"lp", "-h", run.spooler.server(), "-d", "pdf"};
    lp.insert(lp.end(), options.begin(), options.end());
    lp.push_back(text);
    std::string command;
    for (const std::string& word : lp) command += "'" + word + "' ";
    ASSERT_EQ(std::system((command + "> /dev/null").c_str()), 0);
    ASSERT_TRUE(run.spooler.wait_until_done(60));
    e2e::write_file(pdf, run.spooler.output("pdf"));
    EXPECT_EQ(test_spooler::pdf_page_lines(pdf).size(), sheets);
  }
}

TEST(PaperThroughTheSpooler, TheOptionThenTheVariableThenLptFileThenTheSpooler) {
  struct Case {
    const char* what;
    std::vector<std::string> args, env;
    bool lpt_present;
    const char* file;  // where the paper goes, or nullptr for the spooler
  };
  const std::vector<Case> cases = {
      {"LPT1.PRN present wins over the spooler's default", {}, {}, true, "LPT1.PRN"},
      {"--printer lp:NAME wins over LPT1.PRN",
       {"--printer", "lp:paper"},
       {"VELAIR_PRINTER=out.prn"},
       true,
       nullptr},
      {"VELAIR_PRINTER names a file", {}, {"VELAIR_PRINTER=out.prn"}, true, "out.prn"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SpoolerRun run(3);
    if (c.lpt_present) e2e::write_file(run.dir.file("LPT1.PRN"), "");
    run.start(c.args, c.env);
    ASSERT_TRUE(run.to_search_screen("2", "ON ")) << run.t->dump();
    run.run_listing(1, "");
    ASSERT_TRUE(run.statistics(4)) << run.t->dump();
    run.t->send(" ");
    ASSERT_TRUE(run.search_screen("OFF")) << run.t->dump();
    EXPECT_TRUE(run.leaves()) << run.t->dump();
    ASSERT_TRUE(run.spooler.wait_until_done(20));
    const std::string paper = c.file ? e2e::read_file(run.dir.file(c.file)).value_or("")
                                     : run.spooler.job_document(run.spooler.jobs().at(0).id);
    EXPECT_NE(paper.find("Searching  LISTING ALL"), std::string::npos) << paper;
    EXPECT_EQ(run.spooler.jobs().size(), c.file ? 0u : 1u);
    // A file gets the printer's own bytes: code page 437, CR LF.
    if (c.file) {
      EXPECT_NE(paper.find("M\x81NCHEN \xC9\xCD\xBB"), std::string::npos);
      EXPECT_NE(paper.find("Page 1 \r\n\r\n"), std::string::npos);
    }
  }
}

}  // namespace
