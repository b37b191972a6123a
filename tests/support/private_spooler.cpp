/*
 * Runs a real cupsd on a socket in a fresh temporary folder and drives it with the CUPS command
 * line tools. The constructor builds the folder, writes the configuration, starts the process and
 * returns once the socket takes connections; queues can then be added through admin(). What comes
 * out is read in two ways: the job list over the socket, and documents and device output straight
 * from files under root_. pid_ and root_ carry the state: pid_ is above 0 while there is a process
 * to end and reap, and a non-empty root_ is a folder to delete.
 */
#include "private_spooler.h"

#include <cups/cups.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace test_spooler {

namespace fs = std::filesystem;

namespace {

// What each part of the scheduler needs, and the Debian package that brings it.
struct Part {
  const char* path;
  const char* package;
};
// Some packages stand here several times, once for each file needed from them; missing_packages()
// names a package once all the same.
constexpr Part parts[] = {
    {"/usr/sbin/cupsd", "cups-daemon"},
    {"/usr/sbin/lpadmin", "cups-client"},
    {"/usr/sbin/cupsdisable", "cups-client"},
    {"/usr/lib/cups/filter/texttopdf", "cups-filters"},
    {"/usr/lib/cups/filter/gziptoany", "cups-filters"},
    {"/usr/share/ppd/cupsfilters/Generic-PDF_Printer-PDF.ppd", "cups-filters"},
    {"/usr/bin/pdftotext", "poppler-utils"},
    // The PDF queues turn PostScript jobs (those of wine's printer driver) into PDF with it.
    {"/usr/bin/gs", "ghostscript"},
};

// A model name as lpadmin -m takes it, not a path: the scheduler looks it up among its installed
// drivers. The file behind it is the .ppd in the list above.
constexpr const char* generic_pdf_ppd = "lsb/usr/cupsfilters/Generic-PDF_Printer-PDF.ppd";

// A driver that hands the document to the device unchanged.
constexpr const char* pass_through_ppd = R"ppd(*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "PASS.PPD"
*Manufacturer: "Test"
*Product: "(Pass)"
*ModelName: "Pass-through"
*ShortNickName: "Pass-through"
*NickName: "Pass-through"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: False
*DefaultColorSpace: Gray
*FileSystem: False
*Throughput: "1"
*cupsFilter: "text/plain 0 gziptoany"
*OpenUI *PageSize/Media Size: PickOne
*DefaultPageSize: Letter
*PageSize Letter/US Letter: "<</PageSize[612 792]>>setpagedevice"
*CloseUI: *PageSize
*DefaultImageableArea: Letter
*ImageableArea Letter/US Letter: "0 0 612 792"
*DefaultPaperDimension: Letter
*PaperDimension Letter/US Letter: "612 792"
)ppd";

void write(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + path);
}

// A file that cannot be opened reads as "", the same as an empty one, so output() and
// job_document() give "" when nothing was written.
std::string read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs a program with its output thrown away; its exit status.
int run(const std::vector<std::string>& args, const std::string& output = "/dev/null") {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  // argv needs writable char pointers, and args is const. The copy must outlive the spawn call,
  // since argv points into its strings.
  std::vector<std::string> copy = args;
  for (std::string& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  // A signal handled by the test process interrupts the wait without the child having ended, so it
  // is taken up again.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A connection that is accepted into the backlog is enough; nothing is sent. The constructor polls
// with this to learn that the scheduler listens.
bool answers(const std::string& socket_path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::snprintf(a.sun_path, sizeof a.sun_path, "%s", socket_path.c_str());
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(fd);
  return ok;
}

http_t* connect_to(const std::string& socket_path) {
  // A host that begins with "/" is taken by CUPS as a local socket's path, so the port is 0. The
  // connection is blocking and given up after 5000 ms.
  return httpConnect2(socket_path.c_str(), 0, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1, 5000, nullptr);
}

}  // namespace

std::string PrivateSpooler::missing_packages() {
  std::string line;
  // With both texttopdf and gziptoany missing, the second finds "cups-filters" in the line
  // already, and the result is "apt-get install -y cups-filters".
  for (const Part& p : parts)
    if (::access(p.path, F_OK) != 0 && line.find(p.package) == std::string::npos)
      line += std::string(" ") + p.package;
  return line.empty() ? "" : "apt-get install -y" + line;
}

PrivateSpooler::PrivateSpooler() {
  // Checked before anything is created, so these early failures leave no folder behind.
  if (const std::string missing = missing_packages(); !missing.empty())
    throw std::runtime_error("the private print scheduler needs packages this machine lacks; run:  " +
                             missing);
  if (::geteuid() != 0)
    throw std::runtime_error("the private print scheduler is started as root (it runs as lp)");
  const passwd* lp = ::getpwnam("lp");
  const group* lp_group = ::getgrnam("lp");
  if (lp == nullptr || lp_group == nullptr)
    throw std::runtime_error("no user lp for the private print scheduler");

  std::string templ = (fs::temp_directory_path() / "velair_spooler_XXXXXX").string();
  // mkdtemp replaces the X's in place and makes the folder with mode 0700, which is why it is
  // opened up below.
  if (::mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  root_ = templ;
  socket_ = root_ + "/cups.sock";
  // The scheduler's user must reach its files: every folder on the way is enterable by others.
  ::chmod(root_.c_str(), 0755);
  for (const char* d : {"etc", "spool", "spool/tmp", "cache", "state", "log", "out"})
    fs::create_directories(root_ + "/" + d);
  for (const char* d : {"etc", "cache", "state", "log"}) ::chmod((root_ + "/" + d).c_str(), 0755);
  ::chown((root_ + "/spool").c_str(), 0, lp_group->gr_gid);
  ::chmod((root_ + "/spool").c_str(), 0710);
  ::chown((root_ + "/spool/tmp").c_str(), lp->pw_uid, lp_group->gr_gid);
  ::chmod((root_ + "/spool/tmp").c_str(), 01770);
  ::chown((root_ + "/out").c_str(), lp->pw_uid, lp_group->gr_gid);
  ::chmod((root_ + "/out").c_str(), 0755);

  // The default policy asks for no authentication, so the admin commands run without a password
  // prompt. PreserveJobFiles keeps the documents that job_document() reads, and PreserveJobHistory
  // keeps finished jobs in the list that jobs() returns.
  write(root_ + "/etc/cupsd.conf",
        "Listen " + socket_ +
            "\nLogLevel warn\nWebInterface No\nBrowsing No\nPreserveJobFiles Yes\nPreserveJobHistory Yes\n"
            "DefaultAuthType None\n<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
            "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n");
  write(root_ + "/etc/cups-files.conf",
        "User lp\nGroup lp\nSystemGroup root\nServerRoot " + root_ + "/etc\nRequestRoot " + root_ +
            "/spool\nTempDir " + root_ + "/spool/tmp\nCacheDir " + root_ + "/cache\nStateDir " + root_ +
            "/state\nErrorLog " + root_ + "/log/error_log\nAccessLog " + root_ + "/log/access_log\nPageLog " +
            root_ + "/log/page_log\nPrintcap " + root_ +
            "/printcap\nFileDevice Yes\nServerBin /usr/lib/cups\n"
            "DataDir /usr/share/cups\n");
  write(root_ + "/pass.ppd", pass_through_ppd);

  const std::string conf = root_ + "/etc/cupsd.conf", files = root_ + "/etc/cups-files.conf";
  // -f keeps cupsd in the foreground, so the process started is the scheduler itself and pid_ can
  // be signalled and waited for.
  std::vector<std::string> args{"/usr/sbin/cupsd", "-f", "-c", conf, "-s", files};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  const std::string log = root_ + "/log/cupsd.out";
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Must follow the opening of descriptor 1: the actions run in order, and this one sends errors
  // to the same log.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    pid_ = -1;
    // The destructor does not run for an object whose constructor throws, so the folder is removed
    // here.
    fs::remove_all(root_);
    throw std::runtime_error("cannot start cupsd");
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (!answers(socket_)) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_ || std::chrono::steady_clock::now() > deadline) {
      // Both logs are read before stop() deletes the folder that holds them.
      const std::string why = read(log) + read(root_ + "/log/error_log");
      pid_ = -1;
      stop();
      throw std::runtime_error("the private print scheduler did not start: " + why);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

PrivateSpooler::~PrivateSpooler() {
  stop();
}

// Also works after kill(), when pid_ is -1 and just the folder is left to remove.
void PrivateSpooler::stop() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int status = 0;
    // 0 means the child still runs. One that does not end within 10 seconds, such as a process
    // suspended by a test, which cannot act on SIGTERM, gets SIGKILL, which works on a suspended
    // process too.
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    pid_ = -1;
  }
  if (!root_.empty()) {
    // The error is dropped, as this runs in the destructor, where an exception would end the test
    // program.
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
}

// The folder stays, so documents and output can still be read after the scheduler is gone.
void PrivateSpooler::kill() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  // Once reaped, the number may be given to another process; -1 keeps stop() from signalling it.
  pid_ = -1;
}

void PrivateSpooler::admin(const std::vector<std::string>& args) const {
  // The server option goes right after the program's name, ahead of the options that act on it:
  // {"lpadmin", "-d", "q"} becomes lpadmin -h SOCKET -d q. args must therefore hold at least the
  // program.
  std::vector<std::string> all{args[0], "-h", socket_};
  all.insert(all.end(), args.begin() + 1, args.end());
  if (run(all) != 0) throw std::runtime_error(args[0] + " failed on the private print scheduler");
}

void PrivateSpooler::add_text_queue(const std::string& name) {
  // -E has to come after -p, where it enables the queue and lets it accept jobs; before -p it
  // would ask for encryption instead. The device is the file that output() reads back under the
  // queue's name.
  admin({"lpadmin", "-p", name, "-E", "-v", "file://" + root_ + "/out/" + name, "-P", root_ + "/pass.ppd"});
}

void PrivateSpooler::add_pdf_queue(const std::string& name, const std::string& page_size) {
  const std::string device = "file://" + root_ + "/out/" + name;
  std::vector<std::string> args{"lpadmin", "-p", name, "-E", "-v", device, "-m", generic_pdf_ppd};
  if (!page_size.empty()) args.insert(args.end(), {"-o", "PageSize=" + page_size});
  admin(args);
}

// lpadmin -d sets the scheduler's own default (lpoptions -d would change the machine's files).
void PrivateSpooler::set_default(const std::string& name) {
  admin({"lpadmin", "-d", name});
}

void PrivateSpooler::stop_queue(const std::string& name) {
  admin({"cupsdisable", name});
}

void PrivateSpooler::reject_jobs(const std::string& name) {
  admin({"cupsreject", name});
}

std::vector<PrivateSpooler::Job> PrivateSpooler::jobs() const {
  std::vector<Job> out;
  http_t* http = connect_to(socket_);
  if (http == nullptr) return out;
  cups_job_t* list = nullptr;
  // No destination and 0 for "my jobs" ask for the jobs of every queue and user. On failure n is
  // -1 and the loop adds nothing.
  const int n = cupsGetJobs2(http, &list, nullptr, 0, CUPS_WHICHJOBS_ALL);
  for (int i = 0; i < n; ++i) out.push_back({list[i].id, list[i].dest, list[i].title, list[i].state});
  cupsFreeJobs(n, list);
  httpClose(http);
  return out;
}

bool PrivateSpooler::wait_until_done(double seconds) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    bool busy = false;
    // The states below STOPPED are pending, held and processing; stopped, canceled, aborted and
    // completed jobs count as done. A job waiting on a disabled queue stays pending and uses up
    // the whole time.
    for (const Job& j : jobs()) busy = busy || j.state < IPP_JSTATE_STOPPED;
    if (!busy) return true;
    // Tested after a look at the jobs, so even 0 seconds gives one look.
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

std::string PrivateSpooler::job_document(int id) const {
  char name[32];
  // The scheduler's name for a job's first document: id 7 gives /spool/d00007-001.
  std::snprintf(name, sizeof name, "/spool/d%05d-001", id);
  return read(root_ + name);
}

std::string PrivateSpooler::output(const std::string& queue) const {
  return read(root_ + "/out/" + queue);
}

std::vector<int> pdf_page_lines(const std::string& pdf) {
  std::vector<int> pages;
  const std::string text_file = pdf + ".txt";
  // An empty result means pdftotext failed; the text file is made beside the PDF.
  if (run({"pdftotext", "-layout", pdf, text_file}) != 0) return pages;
  // The text filter's font has no map back to characters, but every line of a page is a line here.
  std::string text = read(text_file);
  std::remove(text_file.c_str());
  int lines = 0;
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line)) {
    // pdftotext ends each page with a form feed, which lands at the start of the next line read.
    // "a\nb\n\fc\n\f" is read as "a", "b", "\fc" and "\f": the third line closes page one with 2
    // and then counts for page two, the last closes that with 1, giving {2, 1}.
    for (char ch : line) {
      if (ch != '\f') continue;
      pages.push_back(lines);
      lines = 0;
    }
    // Blank lines and a lone form feed are not counted, so an empty page gives 0.
    const auto text_start = line.find_first_not_of(" \f");
    if (text_start != std::string::npos) ++lines;
  }
  return pages;
}

}  // namespace test_spooler
