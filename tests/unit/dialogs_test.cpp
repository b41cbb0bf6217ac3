// The dialog commands' text layers, the reading of a finished run, and the run
// itself against small shell programs put in place of the dialog program.
#include "host/dialogs.hpp"
#include "tests/unit/lib/error_text.hpp"
#include "tests/unit/lib/scoped_env.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "host/platform/child_process.hpp"
#include "tests/support/windows_command_line.hpp"

namespace fs = std::filesystem;
using namespace velnor::host;
using velnor::tests::windows_command_line;

namespace {

// Every script starts with this statement, which loads the forms assembly.
const std::string load =
    "[System.Reflection.Assembly]::LoadWithPartialName('System.Windows.Forms') | Out-Null; ";
// This is the filter that both the open and the save scripts set.
const std::string filter =
    "$dialog.Filter = 'Markdown/Text/CSV (*.md;*.txt;*.csv)|*.md;*.txt;*.csv|All files (*.*)|*.*'; ";
// The last statement prints the chosen path only when the dialog returns OK. Files report FileName
// and folders report SelectedPath.
const std::string show_file =
    " if ($dialog.ShowDialog() -eq [System.Windows.Forms.DialogResult]::OK) { $dialog.FileName }";
const std::string show_folder =
    " if ($dialog.ShowDialog() -eq [System.Windows.Forms.DialogResult]::OK) { $dialog.SelectedPath }";

// The folder is created unique by mkdtemp and removed with all its contents when the object goes
// out of scope.
class TempDir {
 public:
  TempDir() {
    std::string t = (fs::temp_directory_path() / "velnor-dialogs-test-XXXXXX").string();
    path_ = ::mkdtemp(t.data());
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

void write_program(const fs::path& p, const std::string& body) {
  // With a /bin/sh shebang and owner read, write and execute, the child can run the file directly.
  std::ofstream(p) << "#!/bin/sh\n" << body << "\n";
  fs::permissions(p, fs::perms::owner_all);
}

// The folder is inserted as given, so callers pass text whose quotes are already doubled.
std::string clause_for(const std::string& folder) { return "$dialog.InitialDirectory = '" + folder + "';"; }

}  // namespace

TEST(QuoteForPowershell, DoublesTheFiveSingleQuotesAndNothingElse) {
  // The quotes doubled are ', U+2018, U+2019, U+201A and U+201B. For example, "Class's Notes"
  // becomes "Class''s Notes".
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"plain", "plain"},
      {"Class's Notes", "Class''s Notes"},
      {"''", "''''"},
      {"\u2018a\u2019b\u201Ac\u201B", "\u2018\u2018a\u2019\u2019b\u201A\u201Ac\u201B\u201B"},
      // double quotes, dollar, back-tick, backslash, line breaks, Japanese: unchanged
      {"\"$x`n\\\r\n\u201C\u201D\u300C", "\"$x`n\\\r\n\u201C\u201D\u300C"},
      {"先生の'メモ'", "先生の''メモ''"},
      // bytes that are not UTF-8 pass unchanged and do not swallow a quote
      {"\xff'\xe2\x80", "\xff''\xe2\x80"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(quote_for_powershell(in), out) << in;
}

TEST(InitialDirectoryClause, ExistingFolderAsGivenElseHomeElseNothing) {
  TempDir tmp;
  const auto quoted_dir = tmp.path() / "Class's \u2019Notes\u2019";
  fs::create_directory(quoted_dir);
  const auto file = tmp.path() / "a.md";
  std::ofstream(file) << "x";
  const auto link = tmp.path() / "link";
  fs::create_directory_symlink(quoted_dir, link);
  // HOME names a folder that does not exist and ends in a quote. The expected clause shows that
  // HOME is not checked for existence and that its quote is doubled, followed by the closing
  // quote.
  const std::string home = "/nowhere/that exists'";

  ScopedEnv h("HOME", home);
  const std::string home_clause = "$dialog.InitialDirectory = '/nowhere/that exists''';";
  const std::string tmp_s = tmp.path().string();
  // A real folder is quoted exactly as it was spelled, with each single quote doubled.
  EXPECT_EQ(initial_directory_clause(quoted_dir.string()),
            clause_for(tmp_s + "/Class''s \u2019\u2019Notes\u2019\u2019"));
  // a link to a folder counts, and the text stays as given
  EXPECT_EQ(initial_directory_clause(link.string()), clause_for(tmp_s + "/link"));
  // The "/./" and the trailing slash still name the folder through the link, and they are kept
  // verbatim.
  EXPECT_EQ(initial_directory_clause(tmp_s + "/./link/"), clause_for(tmp_s + "/./link/"));
  // not given, empty, a file, missing, or spelled with a trailing space: HOME,
  // which is not tested for existence
  EXPECT_EQ(initial_directory_clause(std::nullopt), home_clause);
  EXPECT_EQ(initial_directory_clause(""), home_clause);
  EXPECT_EQ(initial_directory_clause(file.string()), home_clause);
  EXPECT_EQ(initial_directory_clause(tmp_s + "/missing"), home_clause);
  // The trailing space names a different path that does not exist.
  EXPECT_EQ(initial_directory_clause(tmp_s + " "), home_clause);
  // A path with an embedded NUL cannot name a folder, so HOME is used instead.
  EXPECT_EQ(initial_directory_clause(tmp_s + std::string("\0x", 2)), home_clause);
  {
    ScopedEnv empty("HOME", "");
    EXPECT_EQ(initial_directory_clause(std::nullopt), "$dialog.InitialDirectory = '';");
  }
  {
    // When HOME is not UTF-8, no clause comes from it, yet an existing folder still gets its own
    // clause.
    ScopedEnv bad("HOME", "/home/\xff");
    EXPECT_EQ(initial_directory_clause(std::nullopt), "");
    EXPECT_EQ(initial_directory_clause(tmp_s), clause_for(tmp_s));
  }
  {
    ScopedEnv unset("HOME", std::nullopt);
    // When HOME is unset and no usable folder is given, no clause is produced at all.
    EXPECT_EQ(initial_directory_clause(file.string()), "");
  }
}

TEST(ProposedFileName, BlankBecomesUntitledOtherwiseKeptUntrimmed) {
  // Blank means White_Space characters only. Tab, CR, LF, U+3000, U+00A0 and U+2028 all count as
  // blank.
  const std::vector<std::pair<std::optional<std::string>, std::string>> cases = {
      {std::nullopt, "untitled.md"},
      {"", "untitled.md"},
      {"   ", "untitled.md"},
      {"\t\r\n\u3000\u00A0\u2028", "untitled.md"},
      {" lead.md", " lead.md"},
      {"trail.md ", "trail.md "},
      {"\u3000授業.md", "\u3000授業.md"},
      // U+200B is not White_Space
      {"\u200B", "\u200B"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(proposed_file_name(in), out) << in.value_or("(none)");
}

// Each script runs in a fixed order: load the assembly, create the dialog, set its own properties,
// add the optional clause, then show it.
TEST(ScriptTexts, ByteForByteWithAndWithoutAClause) {
  const std::string c = "$dialog.InitialDirectory = '/home/t''s';";
  EXPECT_EQ(open_file_script(c), load + "$dialog = New-Object System.Windows.Forms.OpenFileDialog; " +
                                     filter + "$dialog.Title = 'ファイルを開く'; " + c + show_file);
  EXPECT_EQ(save_file_script("it''s.md", c),
            load + "$dialog = New-Object System.Windows.Forms.SaveFileDialog; " + filter +
                "$dialog.FileName = 'it''s.md'; " + "$dialog.OverwritePrompt = $true; " + c + show_file);
  EXPECT_EQ(folder_script(c), load + "$dialog = New-Object System.Windows.Forms.FolderBrowserDialog; " +
                                  "$dialog.Description = '現在のフォルダーを選択'; " +
                                  "$dialog.ShowNewFolderButton = $true; " + c + show_folder);
  // without a clause the statement before and " if" leave two spaces
  EXPECT_THAT(open_file_script(""),
              testing::EndsWith("'ファイルを開く';  if ($dialog.ShowDialog()"
                                " -eq [System.Windows.Forms.DialogResult]::OK) { $dialog.FileName }"));
  EXPECT_THAT(save_file_script("untitled.md", ""),
              testing::HasSubstr("$dialog.OverwritePrompt = $true;  if ("));
  EXPECT_THAT(folder_script(""), testing::HasSubstr("$dialog.ShowNewFolderButton = $true;  if ("));
}

TEST(DialogArguments, SixArgumentsThePreambleAndTheScriptInOne) {
  const auto args = dialog_arguments("SCRIPT 'x'");
  // The last argument starts with a preamble that sets UTF-8 output without a byte order mark,
  // followed by the script.
  EXPECT_THAT(args, testing::ElementsAre("-NoProfile", "-STA", "-ExecutionPolicy", "Bypass", "-Command",
                                         "$OutputEncoding = [System.Text.UTF8Encoding]::new($false); "
                                         "[Console]::OutputEncoding = $OutputEncoding; SCRIPT 'x'"));
}

// How the Microsoft C run-time splits a command line into arguments (after the
// program name): written here from its documented rules, independently of the
// quoting, so the two check each other.
std::vector<std::string> crt_split(const std::string& line) {
  // The splitter drops the program name and returns only the arguments.
  std::vector<std::string> out;
  size_t i = 0;
  // program name: up to the closing quote
  if (line[i] == '"') {
    // A quoted program name ends at the next quote, with no backslash handling inside it.
    i = line.find('"', 1) + 1;
  } else {
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
  }
  while (true) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    // Stopping at the end here means trailing blanks never create an empty argument.
    if (i >= line.size()) break;
    std::string arg;
    bool in_quotes = false;
    // An argument continues until a blank that lies outside quotes.
    while (i < line.size() && (in_quotes || (line[i] != ' ' && line[i] != '\t'))) {
      size_t slashes = 0;
      while (i < line.size() && line[i] == '\\') ++slashes, ++i;
      if (i < line.size() && line[i] == '"') {
        // Before a quote, each pair of backslashes gives one backslash, and an odd one left over
        // makes the quote literal. For example, a, five backslashes, a quote, then b gives a\\"b.
        arg.append(slashes / 2, '\\');
        if (slashes % 2 == 1) {
          arg += '"';
        } else if (in_quotes && i + 1 < line.size() && line[i + 1] == '"') {
          arg += '"';  // "" inside quotes
          ++i;
        } else {
          in_quotes = !in_quotes;
        }
        ++i;
      } else {
        // Backslashes that do not precede a quote are literal.
        arg.append(slashes, '\\');
        if (i < line.size() && (in_quotes || (line[i] != ' ' && line[i] != '\t'))) arg += line[i++];
      }
    }
    // A quoted empty argument such as "" still produces an empty string here.
    out.push_back(arg);
  }
  return out;
}

TEST(WindowsCommandLine, QuotesByTheRunTimeRules) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"-NoProfile", "-STA"}, "\"powershell.exe\" -NoProfile -STA"},
      {{"a b"}, "\"powershell.exe\" \"a b\""},
      {{"a\tb"}, "\"powershell.exe\" \"a\tb\""},
      {{""}, "\"powershell.exe\" \"\""},
      {{"say\"hi\""}, "\"powershell.exe\" say\\\"hi\\\""},
      {{"C:\\dir\\"}, "\"powershell.exe\" C:\\dir\\"},
      {{"C:\\my dir\\"}, "\"powershell.exe\" \"C:\\my dir\\\\\""},
      {{"a\\\\\"b"}, "\"powershell.exe\" a\\\\\\\\\\\"b"},
  };
  for (const auto& [args, line] : cases) EXPECT_EQ(windows_command_line("powershell.exe", args), line);
}

TEST(WindowsCommandLine, EveryArgumentReadsBackUnchanged) {
  const std::vector<std::string> hostile = {"",          " ",       "\"",     "\\",       "\\\\\"",
                                            "a\\\\ b\\", "end\\\\", "x\"\"y", "\t\"\\\t", "日本語 ‘q’"};
  // Each hostile string is carried both inside a full dialog script and as a bare argument. After
  // quoting and splitting, it must come back equal.
  for (const auto& h : hostile) {
    const auto clause = "$dialog.InitialDirectory = '" + quote_for_powershell("C:\\Users\\" + h) + "';";
    const auto args = dialog_arguments(save_file_script(quote_for_powershell(h + "\\\"x.md"), clause));
    EXPECT_EQ(crt_split(windows_command_line("powershell.exe", args)), args) << h;
    std::vector<std::string> one = {h, "-Command", h + h};
    EXPECT_EQ(crt_split(windows_command_line("powershell.exe", one)), one) << h;
  }
}

// Exit code 0 reads standard output; any other code reads standard error as the error, even when
// it is empty.
TEST(InterpretRun, ExitCodeChoosesTheStreamThenDecodeAndTrim) {
  struct Case {
    int code;
    std::string out, err;
    TextOutcome<std::optional<std::string>> want;
  };
  using T = std::optional<std::string>;
  // Both streams are decoded with U+FFFD and trimmed of Unicode White_Space. Output that is empty
  // after trimming means nothing was chosen.
  const std::vector<Case> cases = {
      {0, "/home/t/a.md\r\n", "ignored", T{"/home/t/a.md"}},
      {0, " \t/x y/ \n", "", T{"/x y/"}},
      {0, "", "some warning", T{}},
      {0, " \r\n\t\u3000\u2029", "", T{}},
      {0, "\xff/a\xe2\x82\n", "", T{"\uFFFD/a\uFFFD"}},
      // one U+FFFD per maximal ill-formed subpart
      {0, "\xf0\x9f\x98x\xed\xa0\x80y\xc0\xaf", "", T{"\uFFFDx\uFFFD\uFFFD\uFFFDy\uFFFD\uFFFD"}},
      {1, "/home/t/a.md\n", "  Exception: boom\r\n", std::unexpected(std::string("Exception: boom"))},
      {2, "out", "", std::unexpected(std::string(""))},
      {137, "", "\xfe\n", std::unexpected(std::string("\uFFFD"))},
  };
  for (const auto& c : cases)
    EXPECT_EQ(interpret_run(c.code, c.out, c.err), c.want) << c.code << " " << c.out;
}

// PATH starts with the temporary folder, so programs written there are found by bare name.
class RunDialogProgram : public testing::Test {
 protected:
  void SetUp() override {
    // path_ is declared after tmp_, so it is destroyed first: PATH is restored before the folder
    // is removed.
    path_ = std::make_unique<ScopedEnv>("PATH", tmp_.path().string() + ":/usr/bin:/bin");
  }
  std::string name(const std::string& base) {
    // The process id keeps names apart when several test processes run at once.
    return "velnor-fake-" + base + "-" + std::to_string(::getpid());
  }
  std::string program(const std::string& base, const std::string& body) {
    const auto n = name(base);
    write_program(tmp_.path() / n, body);
    return n;
  }
  TempDir tmp_;
  std::unique_ptr<ScopedEnv> path_;
};

TEST_F(RunDialogProgram, OutcomesOfTheChild) {
  using T = std::optional<std::string>;
  struct Case {
    std::string body;
    TextOutcome<std::optional<std::string>> want;
  };
  // A child killed by a signal counts as a failure and reports its standard error. Reading
  // standard input gets nothing, so "[]" is printed.
  const std::vector<Case> cases = {
      {"printf '/tmp/chosen file.md\\n'", T{"/tmp/chosen file.md"}},
      {"printf '  \\n\\t\\r\\n'; echo noise >&2", T{}},
      {"printf '\\377/x\\n'", T{"\uFFFD/x"}},
      {"echo '/ignored'; echo ' failed here ' >&2; exit 3", std::unexpected(std::string("failed here"))},
      {"exit 5", std::unexpected(std::string(""))},
      {"echo gone >&2; kill -9 $$", std::unexpected(std::string("gone"))},
      // standard input is the null device, not ours
      {"read line; echo \"[$line]\"", T{"[]"}},
  };
  int k = 0;
  for (const auto& c : cases) {
    // k gives each case its own program file.
    const auto p = program("case" + std::to_string(k++), c.body);
    EXPECT_EQ(run_dialog_program(p, "script"), c.want) << c.body;
  }
}

TEST_F(RunDialogProgram, TheSixArgumentsArriveUnchanged) {
  const auto record = tmp_.path() / "args";
  // The program writes each argument it received followed by a NUL into the record, then prints
  // ok.
  const auto p = program("args", "printf '%s\\0' \"$@\" > '" + record.string() + "'; echo ok");
  const std::string script =
      folder_script(clause_for(quote_for_powershell("/tmp/it's \"x\" $HOME `date` \\ 日本")));
  ASSERT_EQ(run_dialog_program(p, script),
            TextOutcome<std::optional<std::string>>(std::optional<std::string>("ok")));
  std::ifstream in(record, std::ios::binary);
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> got;
  // Splitting at each NUL rebuilds the argument list in order.
  for (size_t b = 0, e; (e = data.find('\0', b)) != std::string::npos; b = e + 1)
    got.push_back(data.substr(b, e - b));
  EXPECT_EQ(got, dialog_arguments(script));
}

TEST_F(RunDialogProgram, LargeOutputOnBothStreamsDoesNotStall) {
  // Each stream is written after the other is already far past a pipe's size.
  const auto ok =
      program("big0",
              "head -c 3000000 /dev/zero | tr '\\0' e >&2; head -c 2000000 /dev/zero | tr '\\0' o; "
              "head -c 3000000 /dev/zero | tr '\\0' e >&2; printf x");
  auto r = run_dialog_program(ok, "s");
  ASSERT_TRUE(r.has_value() && r->has_value());
  // The result is 2,000,000 'o' characters followed by the final 'x'.
  EXPECT_EQ((*r)->size(), 2000001u);
  EXPECT_EQ((*r)->back(), 'x');
  const auto bad =
      program("big1",
              "head -c 3000000 /dev/zero | tr '\\0' o; head -c 4000000 /dev/zero | tr '\\0' e >&2; "
              "exit 1");
  auto e = run_dialog_program(bad, "s");
  ASSERT_FALSE(e.has_value());
  // On failure only standard error is returned: 4,000,000 'e' characters.
  EXPECT_EQ(error_text(e.error()).size(), 4000000u);
}

TEST_F(RunDialogProgram, StartFailures) {
  const auto marker = tmp_.path() / "started";
  const auto p = program("nul", "touch '" + marker.string() + "'");
  // A script with a NUL is refused before the child starts, as the missing marker file shows.
  EXPECT_EQ(run_dialog_program(p, std::string("name\0.md", 8)),
            TextOutcome<std::optional<std::string>>(
                std::unexpected(std::string("nul byte found in provided data"))));
  EXPECT_FALSE(fs::exists(marker));
  // The NUL survives proposed_file_name and quoting, so the save script is refused the same way.
  const auto nul_save =
      save_file_script(quote_for_powershell(proposed_file_name(std::string("a\0b", 3))), "");
  EXPECT_EQ(run_dialog_program(p, nul_save).error(), "nul byte found in provided data");
  EXPECT_FALSE(fs::exists(marker));

  // A missing program and an unset PATH both give the same message.
  EXPECT_EQ(run_dialog_program(name("absent"), "s"),
            TextOutcome<std::optional<std::string>>(std::unexpected(std::string("program not found"))));
  {
    ScopedEnv no_path("PATH", std::nullopt);
    EXPECT_EQ(run_dialog_program(p, "s").error(), "program not found");
  }
  // the first folder holding the name wins, even when it cannot be run
  TempDir first;
  std::ofstream(first.path() / p) << "not a program";
  // The first folder holds a file that cannot be run. Finding it stops the search, so the runnable
  // copy later on PATH is never reached.
  ScopedEnv order("PATH", ":" + first.path().string() + ":" + tmp_.path().string());
  EXPECT_EQ(run_dialog_program(p, "s").error(), "Permission denied (os error 13)");
}

TEST_F(RunDialogProgram, OwnFolderComesBeforePath) {
  // The folder of the running test program, taken from /proc/self/exe.
  const fs::path own = fs::read_symlink("/proc/self/exe").parent_path();
  const auto n = name("own");
  write_program(tmp_.path() / n, "echo from-path");
  // find_program alone searches PATH, and it finds the copy in the temporary folder.
  EXPECT_EQ(platform::find_program(n), (tmp_.path() / n).string());
  write_program(own / n, "echo from-own");
  const auto result = run_dialog_program(n, "s");
  // The file is removed before the check, so a failing expectation does not leave it in the
  // program's folder.
  fs::remove(own / n);
  EXPECT_EQ(result, TextOutcome<std::optional<std::string>>(std::optional<std::string>("from-own")));
  // a working folder holding the name is not searched
  const auto cwd = fs::current_path();
  // With the working folder holding the program and PATH limited to /usr/bin, nothing is found.
  // The original working folder is restored afterwards.
  fs::current_path(tmp_.path());
  ScopedEnv no_path("PATH", "/usr/bin");
  EXPECT_EQ(platform::find_program(n), std::nullopt);
  fs::current_path(cwd);
}
