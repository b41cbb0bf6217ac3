// velnor-dialogs on its own: every script the host can build is read back to
// the same dialog settings after travelling through a real argument vector,
// and anything else is refused. The settings come back through
// velnor-dialogs-describe (the stand-in's reader without the dialogs), so no
// display is needed here.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "host/dialogs.hpp"
#include "host/platform/child_process.hpp"
#include "tests/unit/lib/error_text.hpp"
#include "tests/unit/lib/scoped_env.hpp"

namespace fs = std::filesystem;
using namespace velnor::host;
using nlohmann::json;

namespace {

// This is the filter as a script spells it. filters is what the describer reports: each label
// paired with its patterns, split at "|" and ";".
const std::string filter_text = "Markdown/Text/CSV (*.md;*.txt;*.csv)|*.md;*.txt;*.csv|All files (*.*)|*.*";
const json filters = json::parse(
    R"j([["Markdown/Text/CSV (*.md;*.txt;*.csv)",["*.md","*.txt","*.csv"]],["All files (*.*)",["*.*"]]])j");

// Assignments in script order as [name, value] pairs (a braced list alone
// would read as an object).
json pairs(std::initializer_list<std::pair<std::string, json>> list) {
  // An array of two-element arrays keeps both the order and any repeated names.
  json a = json::array();
  for (const auto& [k, v] : list) a.push_back(json::array({k, v}));
  return a;
}

// A failed run or an empty output becomes an object with an "error" member, so the comparison
// fails and shows the reason.
json described(const std::string& script) {
  const auto run = run_dialog_program("velnor-dialogs-describe", script);
  if (!run) return json{{"error", error_text(run.error())}};
  if (!*run) return json{{"error", "no output"}};
  return json::parse(**run);
}

// The exit code is -1 when the program could not be run at all, and err then holds the reason.
struct Refusal {
  int exit_code;
  std::string out, err;
};
// The arguments go straight to the dialog program, skipping the script builders, so malformed
// vectors can be sent.
Refusal run_raw(const std::vector<std::string>& args) {
  auto r = platform::run_to_end(dialog_program, args);
  if (!r) return {-1, "", error_text(r.error())};
  return {r->exit_code, r->out, r->err};
}

class Standin : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the trailing XXXXXX in t's own buffer, which is why a mutable copy is
    // passed.
    std::string t = (fs::temp_directory_path() / "velnor-standin-XXXXXX").string();
    tmp_ = ::mkdtemp(t.data());
  }
  void TearDown() override { fs::remove_all(tmp_); }
  fs::path tmp_;
};

}  // namespace

TEST_F(Standin, OpenAndFolderScriptsReadBackWithTheirStartingFolder) {
  // The folder name mixes an apostrophe, curly and low single quotes, Japanese, shell syntax,
  // double quotes and a backslash. Each must survive the quoting unchanged.
  const auto odd = tmp_ / "Class's \u2018Notes\u2019 \u201A\u201B 授業 $HOME `x` \"dq\" \\";
  fs::create_directory(odd);
  // HOME is set here so the case with no folder has something to fall back to.
  ScopedEnv home("HOME", "/home/先生's");
  struct Case {
    std::optional<std::string> folder;
    std::string expected_folder;
  };
  // An existing folder is kept as given, and an absent folder falls back to HOME.
  const std::vector<Case> cases = {{odd.string(), odd.string()}, {std::nullopt, "/home/先生's"}};
  for (const auto& c : cases) {
    const auto clause = initial_directory_clause(c.folder);
    EXPECT_EQ(described(open_file_script(clause)),
              (json{{"dialog", "OpenFileDialog"},
                    {"assignments", pairs({{"Filter", filter_text},
                                           {"Title", "ファイルを開く"},
                                           {"InitialDirectory", c.expected_folder}})},
                    {"filters", filters}}));
    EXPECT_EQ(described(folder_script(clause)),
              (json{{"dialog", "FolderBrowserDialog"},
                    {"assignments", pairs({{"Description", "現在のフォルダーを選択"},
                                           {"ShowNewFolderButton", true},
                                           {"InitialDirectory", c.expected_folder}})}}));
  }
  // without HOME there is no clause at all
  ScopedEnv no_home("HOME", std::nullopt);
  // With HOME unset, the folder script keeps only its own two assignments.
  EXPECT_EQ(described(folder_script(initial_directory_clause(std::nullopt)))["assignments"].size(), 2u);
  ScopedEnv empty_home("HOME", "");
  // An empty HOME still yields a clause, whose value is empty.
  EXPECT_EQ(described(open_file_script(initial_directory_clause(std::nullopt)))["assignments"][2],
            json({"InitialDirectory", ""}));
}

TEST_F(Standin, SaveScriptsReadBackWithTheProposedNameUnchanged) {
  // HOME points at the temporary folder, so every save script names it as the starting folder.
  ScopedEnv home("HOME", tmp_.string());
  // Blank names become untitled.md; every other name is kept untrimmed, including text that a
  // shell would interpret.
  const std::vector<std::pair<std::optional<std::string>, std::string>> names = {
      {std::nullopt, "untitled.md"},
      {"   ", "untitled.md"},
      {" lead.md", " lead.md"},
      {"it's \u2018q\u2019 '' \u201A\u201B \u201Cdq\u201D.md",
       "it's \u2018q\u2019 '' \u201A\u201B \u201Cdq\u201D.md"},
      {"$(touch x); `whoami` \"a\" \\n\n改行.md", "$(touch x); `whoami` \"a\" \\n\n改行.md"},
  };
  for (const auto& [given, proposed] : names) {
    const auto script = save_file_script(quote_for_powershell(proposed_file_name(given)),
                                         initial_directory_clause(std::nullopt));
    EXPECT_EQ(described(script), (json{{"dialog", "SaveFileDialog"},
                                       {"assignments", pairs({{"Filter", filter_text},
                                                              {"FileName", proposed},
                                                              {"OverwritePrompt", true},
                                                              {"InitialDirectory", tmp_.string()}})},
                                       {"filters", filters}}))
        << proposed;
  }
  // No file named x shows that $(touch x) was never run by a shell.
  EXPECT_FALSE(fs::exists(fs::current_path() / "x"));
}

TEST_F(Standin, RefusesAnythingElse) {
  // Each body below repeats the host's script pieces with exactly one thing changed.
  const std::string pre(output_preamble);
  const std::string start =
      pre +
      "[System.Reflection.Assembly]::LoadWithPartialName('System.Windows.Forms') | Out-Null; "
      "$dialog = New-Object System.Windows.Forms.OpenFileDialog; ";
  const std::string show =
      " if ($dialog.ShowDialog() -eq [System.Windows.Forms.DialogResult]::OK) { $dialog.FileName }";
  // The changes are: an unknown property, an extra command, double quotes, string concatenation
  // with a subexpression, an unterminated quote, an undoubled inner quote, a filter with an odd
  // number of parts, a property the open dialog lacks, the wrong result property, a trailing
  // command, invalid UTF-8, a missing assembly load, the wrong type, and a missing preamble.
  const std::vector<std::string> bodies = {
      start + "$dialog.Foo = 'x';" + show,
      start + "Remove-Item -Recurse $HOME;" + show,
      start + "$dialog.Title = \"double\";" + show,
      start + "$dialog.Title = 'a' + $(whoami);" + show,
      start + "$dialog.Title = 'unterminated;" + show,
      start + "$dialog.Title = 'it's';" + show,
      start + "$dialog.Filter = 'odd|*.md|x';" + show,
      start + "$dialog.OverwritePrompt = $true;" + show,  // not an open-dialog property
      start + show.substr(0, show.size() - 10) + "SelectedPath }",
      start + show + "; Start-Process calc",
      start + "$dialog.Title = '\xff';" + show,
      pre + "$dialog = New-Object System.Windows.Forms.OpenFileDialog; " + show,
      pre +
          "[System.Reflection.Assembly]::LoadWithPartialName('System.Windows.Forms') | Out-Null; "
          "$dialog = New-Object System.Windows.Forms.MessageBox; " +
          show,
      start.substr(pre.size()) + show,
  };
  for (const auto& body : bodies) {
    // The five options are exactly those the host sends, so only the script decides the refusal.
    const auto r = run_raw({"-NoProfile", "-STA", "-ExecutionPolicy", "Bypass", "-Command", body});
    // A refusal is exit code 1, nothing on standard output, and a message on standard error that
    // starts with the program's prefix.
    EXPECT_EQ(r.exit_code, 1) << body;
    EXPECT_EQ(r.out, "") << body;
    EXPECT_THAT(r.err, testing::StartsWith("velnor-dialogs: ")) << body;
  }
  // The three lists are: the script missing, the Restricted policy, and a seventh argument.
  const auto good = dialog_arguments(open_file_script(""));
  std::vector<std::vector<std::string>> argument_lists = {
      {good.begin(), good.end() - 1},
      {"-NoProfile", "-STA", "-ExecutionPolicy", "Restricted", "-Command", good.back()},
      {"-NoProfile", "-STA", "-ExecutionPolicy", "Bypass", "-Command", good.back(), "extra"},
  };
  for (const auto& args : argument_lists) {
    const auto r = run_raw(args);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_THAT(r.err, testing::StartsWith("velnor-dialogs: "));
  }
}

TEST_F(Standin, WithoutADisplayItFailsWithAMessage) {
  // With both display variables unset, the dialog cannot open, and the run returns the program's
  // message as the error.
  ScopedEnv no_x("DISPLAY", std::nullopt);
  ScopedEnv no_wayland("WAYLAND_DISPLAY", std::nullopt);
  EXPECT_EQ(run_powershell(folder_script("")), TextOutcome<std::optional<std::string>>(std::unexpected(
                                                   std::string("velnor-dialogs: cannot open the display"))));
}
