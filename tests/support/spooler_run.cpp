// velair_spooler_run: runs a command with CUPS_SERVER pointing at a print scheduler of the tests' own
// (or at a socket where none answers), and afterwards writes what the scheduler received into a
// folder, for test scripts that drive a program which cannot link the private scheduler (the Windows
// build under wine).
//
//   velair_spooler_run [--queue NAME] [--pdf-queue NAME[=SIZE]] [--default NAME] [--stopped NAME]
//                      [--rejecting NAME] [--no-scheduler | --mute] --jobs DIR -- COMMAND [ARGUMENTS]
//
// --queue adds a text queue (which keeps each job's document as it came), --pdf-queue one that makes
// a PDF of text or PostScript on sheets of SIZE (Letter when not given, A4, ...) with its driver's
// margins, --default makes one the scheduler's default, --stopped and --rejecting add one stopped or
// refusing jobs. --no-scheduler
// points CUPS_SERVER at a socket that does not exist, --mute at one that takes connections and never
// answers. The command finds the scheduler's process number in VELAIR_SCHEDULER_PID (to stop it for
// a while, as a scheduler that hangs). DIR/jobs gets a line "ID STATE DESTINATION" per job (STATE as
// IPP numbers it: 9 completed), DIR/ID.title its title and DIR/ID.document its document, byte for
// byte, DIR/NAME.pdf what the device of the PDF queue NAME got from its last job.
//
// Exit status: the command's (128 + the signal's number when a signal ended it); 125 when the tool
// itself failed (its message on standard error).
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "private_spooler.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int tool_failed = 125;

struct Options {
  std::vector<std::string> queues, pdf_queues, stopped, rejecting;
  std::string default_queue, jobs_dir;
  enum class Server { private_scheduler, none, mute } server = Server::private_scheduler;
  std::vector<std::string> command;
};

[[noreturn]] void usage(const std::string& why) {
  std::fprintf(
      stderr,
      "velair_spooler_run: %s\n"
      "usage: velair_spooler_run [--queue NAME] [--pdf-queue NAME[=SIZE]] [--default NAME] [--stopped NAME]\n"
      "                          [--rejecting NAME] [--no-scheduler | --mute] --jobs DIR -- COMMAND "
      "[ARGUMENTS]\n",
      why.c_str());
  std::exit(tool_failed);
}

Options parse(int argc, char** argv) {
  Options o;
  int i = 1;
  for (; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--") break;
    const bool takes_value = arg == "--queue" || arg == "--pdf-queue" || arg == "--default" ||
                             arg == "--stopped" || arg == "--rejecting" || arg == "--jobs";
    if (takes_value && i + 1 == argc) usage(arg + " needs a value");
    if (arg == "--queue")
      o.queues.push_back(argv[++i]);
    else if (arg == "--pdf-queue")
      o.pdf_queues.push_back(argv[++i]);
    else if (arg == "--default")
      o.default_queue = argv[++i];
    else if (arg == "--stopped")
      o.stopped.push_back(argv[++i]);
    else if (arg == "--rejecting")
      o.rejecting.push_back(argv[++i]);
    else if (arg == "--jobs")
      o.jobs_dir = argv[++i];
    else if (arg == "--no-scheduler")
      o.server = Options::Server::none;
    else if (arg == "--mute")
      o.server = Options::Server::mute;
    else
      usage("unknown option " + arg);
  }
  for (++i; i < argc; ++i) o.command.push_back(argv[i]);
  if (o.command.empty()) usage("no command after --");
  if (o.jobs_dir.empty()) usage("no --jobs DIR");
  return o;
}

// Runs the command with that CUPS_SERVER, its standard streams the tool's own; its exit status.
int run(const std::vector<std::string>& command, const std::string& server) {
  if (::setenv("CUPS_SERVER", server.c_str(), 1) != 0) throw std::runtime_error("setenv failed");
  std::vector<std::string> copy = command;
  std::vector<char*> argv;
  for (std::string& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (const int e = ::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ); e != 0)
    throw std::runtime_error("cannot start " + command[0] + ": " + std::strerror(e));
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) throw std::runtime_error("waitpid failed");
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A socket that takes connections into its backlog and never reads from them.
class MuteSocket {
 public:
  explicit MuteSocket(const std::string& path) : path_(path) {
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 64) != 0)
      throw std::runtime_error("cannot listen on " + path);
  }
  ~MuteSocket() {
    ::close(fd_);
    ::unlink(path_.c_str());
  }
  MuteSocket(const MuteSocket&) = delete;
  MuteSocket& operator=(const MuteSocket&) = delete;

 private:
  std::string path_;
  int fd_ = -1;
};

void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

int run_with_private_scheduler(const Options& o) {
  test_spooler::PrivateSpooler spooler;
  for (const std::string& q : o.queues) spooler.add_text_queue(q);
  std::vector<std::string> pdf_names;
  for (const std::string& q : o.pdf_queues) {
    const std::size_t size_at = q.find('=');
    pdf_names.push_back(q.substr(0, size_at));
    spooler.add_pdf_queue(pdf_names.back(), size_at == std::string::npos ? "" : q.substr(size_at + 1));
  }
  for (const std::string& q : o.stopped) {
    spooler.add_text_queue(q);
    spooler.stop_queue(q);
  }
  for (const std::string& q : o.rejecting) {
    spooler.add_text_queue(q);
    spooler.reject_jobs(q);
  }
  if (!o.default_queue.empty()) spooler.set_default(o.default_queue);
  if (::setenv("VELAIR_SCHEDULER_PID", std::to_string(spooler.pid()).c_str(), 1) != 0)
    throw std::runtime_error("setenv failed");
  const int status = run(o.command, spooler.server());
  // A job on a stopped queue never finishes: the wait is bounded, and the job is written as it is.
  spooler.wait_until_done(20);
  std::string list;
  for (const auto& job : spooler.jobs()) {
    list += std::to_string(job.id) + " " + std::to_string(job.state) + " " + job.destination + "\n";
    write_file(fs::path(o.jobs_dir) / (std::to_string(job.id) + ".title"), job.title);
    write_file(fs::path(o.jobs_dir) / (std::to_string(job.id) + ".document"), spooler.job_document(job.id));
  }
  write_file(fs::path(o.jobs_dir) / "jobs", list);
  for (const std::string& q : pdf_names) write_file(fs::path(o.jobs_dir) / (q + ".pdf"), spooler.output(q));
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  Options o = parse(argc, argv);
  try {
    fs::create_directories(o.jobs_dir);
    o.jobs_dir = fs::absolute(o.jobs_dir).string();
    if (o.server == Options::Server::private_scheduler) return run_with_private_scheduler(o);
    const std::string where = (fs::path(o.jobs_dir) / "cups.sock").string();
    std::unique_ptr<MuteSocket> mute;
    if (o.server == Options::Server::mute) mute = std::make_unique<MuteSocket>(where);
    const int status = run(o.command, where);
    write_file(fs::path(o.jobs_dir) / "jobs", "");
    return status;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "velair_spooler_run: %s\n", e.what());
    return tool_failed;
  }
}
