// Start-up mode and file from a real command line, and further instances.
// The test program starts copies of itself with chosen arguments; a copy
// that finds VELNOR_STARTUP_PROBE set writes what the commands answer into
// that folder and leaves before any test runs.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "host/commands.hpp"
#include "host/dispatcher.hpp"
#include "host/platform/process.hpp"

// The parent's environment is copied into each spawned copy of the test program.
extern char** environ;

namespace velnor::host {
namespace {

namespace fs = std::filesystem;

// This runs during static initialisation, before main, so a probe copy answers before any test
// runs. It writes four lines: mode, file or "<null>", parent pid, and arguments each followed by
// 0x1F. It writes to pid.tmp and renames it to pid.txt, so a reader never parses a half-written
// file. _Exit then leaves without destructors or tests.
const bool g_probe = [] {
  const char* folder = std::getenv("VELNOR_STARTUP_PROBE");
  if (!folder) return false;
  const std::string mode = get_startup_mode();
  const auto file = get_startup_file_path();
  std::string args;
  for (const auto& a : platform::command_line_arguments()) args += a + "\x1f";
  const fs::path tmp = fs::path(folder) / (std::to_string(::getpid()) + ".tmp");
  {
    std::ofstream out(tmp);
    out << mode << '\n' << (file ? *file : "<null>") << '\n' << ::getppid() << '\n' << args << '\n';
  }
  fs::rename(tmp, fs::path(folder) / (std::to_string(::getpid()) + ".txt"));
  std::_Exit(0);
}();

struct Probe {
  std::string mode, file;
  long parent = 0;
  std::vector<std::string> args;
};

// The four lines are read in the order the probe wrote them. Since every argument ends with a
// separator, the loop stops at the last one and pushes no empty tail. stol throws if the parent
// line is missing.
Probe parse(const fs::path& path) {
  std::ifstream in(path);
  Probe p;
  std::string parent, args;
  std::getline(in, p.mode);
  std::getline(in, p.file);
  std::getline(in, parent);
  std::getline(in, args);
  p.parent = std::stol(parent);
  for (std::size_t start = 0, end; (end = args.find('\x1f', start)) != std::string::npos; start = end + 1)
    p.args.push_back(args.substr(start, end - start));
  return p;
}

class Startup : public ::testing::Test {
 protected:
  // Each test gets a fresh root made canonical, so expected paths match the canonical startup
  // file. The work files cover a leading hyphen, a leading space, a byte that is not UTF-8, and a
  // link to other.txt.
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "velnor-startup-XXXXXX").string();
    root_ = fs::canonical(::mkdtemp(tmpl.data()));
    fs::create_directories(root_ / "probe");
    fs::create_directories(root_ / "work/folder");
    for (const char* f :
         {"work/doc.md", "work/other.txt", "work/-dash.md", "work/ spaced.md", "work/bad\xff.md"})
      std::ofstream(root_ / f) << f;
    fs::create_symlink(root_ / "work/other.txt", root_ / "work/link.md");
  }
  void TearDown() override { fs::remove_all(root_); }

  std::string at(const std::string& rel) const { return (root_ / rel).string(); }

  // Runs a copy of this program with `args` in the folder work/.
  Probe run(const std::vector<std::string>& args) {
    // The copy runs this same binary, found through /proc/self/exe.
    const std::string exe = fs::read_symlink("/proc/self/exe").string();
    std::vector<std::string> argv_store{exe};
    argv_store.insert(argv_store.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv_store) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_store{"VELNOR_STARTUP_PROBE=" + at("probe")};
    for (char** e = environ; *e; ++e) env_store.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& e : env_store) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copy starts in work/, so relative arguments resolve against that folder.
    posix_spawn_file_actions_addchdir_np(&actions, at("work").c_str());
    pid_t pid;
    EXPECT_EQ(posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    int status;
    ::waitpid(pid, &status, 0);
    const fs::path out = root_ / "probe" / (std::to_string(pid) + ".txt");
    if (!fs::exists(out)) {
      ADD_FAILURE() << "the probe wrote nothing";
      // An empty Probe makes the caller's comparison fail as well, next to the added failure.
      return {};
    }
    return parse(out);
  }

  fs::path root_;
};

// Only the exact switches count, and "--manual" wins over "--new" in either order. Near misses,
// other files and "--automation" leave the mode normal.
TEST_F(Startup, ModeComesFromExactSwitches) {
  struct Case {
    std::vector<std::string> args;
    const char* mode;
  } cases[] = {{{}, "normal"},
               {{"--new"}, "new"},
               {{"--manual"}, "manual"},
               {{"--new", "--manual"}, "manual"},
               {{"--manual", "--new"}, "manual"},
               {{"--NEW", " --new", "--new ", "--news", "-new", "--Manual"}, "normal"},
               {{"doc.md", "--new"}, "new"},
               {{"--automation"}, "normal"}};
  for (const auto& c : cases) EXPECT_EQ(run(c.args).mode, c.mode) << ::testing::PrintToString(c.args);
}

TEST_F(Startup, StartupFileIsTheFirstArgumentThatNamesARegularFile) {
  const std::string doc = at("work/doc.md");
  const std::string other = at("work/other.txt");
  struct Case {
    std::vector<std::string> args;
    std::string file;
  } cases[] = {
      {{}, "<null>"},
      {{"doc.md"}, doc},  // relative to the working folder
      {{doc}, doc},
      {{"--new", "doc.md"}, doc},  // the mode does not hide the file
      {{"--automation", "doc.md"}, doc},
      {{"missing.md", "other.txt"}, other},                         // a missing candidate is skipped
      {{"folder", "-dash.md", "./-dash.md"}, at("work/-dash.md")},  // folders and leading hyphens are skipped
      {{"-dash.md"}, "<null>"},
      {{"\"" + doc + "\""}, doc},  // quotes inside the argument
      {{"  \"\"doc.md\"\"  "}, doc},
      {{"　doc.md\t"}, doc},                        // ideographic space trimmed
      {{"\" spaced.md\""}, at("work/ spaced.md")},  // white space the quotes uncover stays
      {{"\" doc.md\""}, "<null>"},
      {{"link.md"}, other},  // links followed to the canonical path
      {{"", "   ", "\"\""}, "<null>"},
      {{"bad\xff.md"}, at("work/bad\xEF\xBF\xBD.md")},  // not UTF-8: U+FFFD in the text
  };
  for (const auto& c : cases) EXPECT_EQ(run(c.args).file, c.file) << ::testing::PrintToString(c.args);
}

// Waits for `count` probe answers of instances started by the command.
std::vector<Probe> wait_for_probes(const fs::path& folder, std::size_t count) {
  std::vector<Probe> probes;
  for (int i = 0; i < 200; ++i) {
    probes.clear();
    for (const auto& entry : fs::directory_iterator(folder))
      if (entry.path().extension() == ".txt") probes.push_back(parse(entry.path()));
    if (probes.size() >= count) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return probes;
}

TEST_F(Startup, NewInstancesGetExactlyOneSwitchAndAreNotOurChildren) {
  ::setenv("VELNOR_STARTUP_PROBE", at("probe").c_str(), 1);
  auto call = [](const char* name) {
    std::string answer;
    bool ok = false;
    // The responder stores the success flag and the answer text for the checks below.
    fw::Call c{name, fw::RawBody{}, fw::Responder([&](bool o, std::string text) {
                 ok = o;
                 answer = std::move(text);
               })};
    EXPECT_TRUE(dispatch_command(c));
    EXPECT_TRUE(ok) << answer;
    return answer;
  };
  EXPECT_EQ(call("open_new_window"), "null");
  EXPECT_EQ(call("open_new_window"), "null");
  EXPECT_EQ(call("open_manual_window"), "null");
  ::unsetenv("VELNOR_STARTUP_PROBE");

  const auto probes = wait_for_probes(root_ / "probe", 3);
  ASSERT_EQ(probes.size(), 3u);
  const std::string exe = fs::read_symlink("/proc/self/exe").string();
  int news = 0, manuals = 0;
  for (const auto& p : probes) {
    // Two arguments means the program path plus exactly one switch.
    ASSERT_EQ(p.args.size(), 2u);
    EXPECT_EQ(p.args[0], exe);
    news += p.mode == "new" && p.args[1] == "--new";
    manuals += p.mode == "manual" && p.args[1] == "--manual";
    // A parent other than this process, together with the ECHILD check below, shows the instances
    // were started detached and left no child to reap.
    EXPECT_NE(p.parent, static_cast<long>(::getpid()));
  }
  EXPECT_EQ(news, 2);
  EXPECT_EQ(manuals, 1);
  // nothing is left to wait for: no child, no zombie
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

// A missing program must fail at once, and the error text is the system message with " (os error
// 2)" appended. No child process may remain afterwards.
TEST(Spawn, AFailedStartIsTheSystemsError) {
  auto r = platform::spawn_detached("/nonexistent/velnor", "--new");
  ASSERT_FALSE(r);
  EXPECT_EQ(platform::io_error_text(r.error()), "No such file or directory (os error 2)");
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
}

}  // namespace
}  // namespace velnor::host
