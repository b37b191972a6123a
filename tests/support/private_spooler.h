#pragma once
// A print scheduler of the tests' own: its own configuration, spool and log folders and a local
// socket under a new temporary folder, started in the foreground by the test and stopped (and the
// folder removed) when the object goes. The program under test reaches it through CUPS_SERVER; the
// machine's own spooler is never asked or changed.
//
// Queues print to files in the folder: a text queue hands the document through unchanged, a PDF
// queue runs the text filter and the PDF driver. Every job's document stays in the spool, so a test
// reads exactly what the program sent.
#include <sys/types.h>

#include <string>
#include <vector>

namespace test_spooler {

class PrivateSpooler {
 public:
  // Throws std::runtime_error naming the one install line to run when the machine lacks a part.
  PrivateSpooler();
  ~PrivateSpooler();
  PrivateSpooler(const PrivateSpooler&) = delete;
  PrivateSpooler& operator=(const PrivateSpooler&) = delete;

  // The apt-get line for the missing parts, or "" when nothing is missing.
  static std::string missing_packages();

  const std::string& server() const { return socket_; }
  // The scheduler's process (a test may stop it for a while, as a scheduler that hangs).
  pid_t pid() const { return pid_; }
  std::string environment() const { return "CUPS_SERVER=" + socket_; }

  void add_text_queue(const std::string& name);
  // A queue that makes a PDF of text and PostScript jobs, on sheets of page_size (the driver's
  // default, Letter, when empty), with the driver's margins.
  void add_pdf_queue(const std::string& name, const std::string& page_size = {});
  void set_default(const std::string& name);
  void stop_queue(const std::string& name);
  void reject_jobs(const std::string& name);
  // Ends the scheduler at once, as a crash would.
  void kill();

  struct Job {
    int id = 0;
    std::string destination, title;
    int state = 0;  // ipp_jstate_t: 9 completed
  };
  std::vector<Job> jobs() const;
  // Waits until no job is pending or printing; false after the deadline.
  bool wait_until_done(double seconds) const;
  // The document of a job as the scheduler received it.
  std::string job_document(int id) const;
  // What the queue's device got from the last job that printed on it.
  std::string output(const std::string& queue) const;

 private:
  void admin(const std::vector<std::string>& args) const;
  void stop();

  std::string root_, socket_;
  pid_t pid_ = -1;
};

// The pages of a PDF: the number of lines of text on each, read with pdftotext.
std::vector<int> pdf_page_lines(const std::string& pdf);

}  // namespace test_spooler
