// Folder search: the request's order of tests and its scopes, the walk's
// order, skips and caps on trees the tests make, each decoding path, and the
// matcher's prefilter against the line-by-line definition.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "host/platform/dir_walk.hpp"
#include "host/search/matcher.hpp"
#include "host/search/search.hpp"
#include "host/search/sink.hpp"
#include "tests/support/text_reference.hpp"
#include "tests/unit/lib/error_text.hpp"
#include "text/encoding.hpp"
#include "text/unicode.hpp"

namespace velnor::host {
namespace {

namespace fs = std::filesystem;

// A fresh folder under the system's temp folder for one test, removed when the object goes out of
// scope; operator/ joins a name below it and returns a plain string, the form that put and the
// search functions take.
class TempDir {
 public:
  TempDir() {
    // mkdtemp replaces the six X's inside tmpl's own buffer, which is why the string is built
    // first and passed by data(); canonical resolves any link on the temp path, so hit paths,
    // which the search reports canonical, compare equal to dir.str() + "/" + relative.
    std::string tmpl = (fs::temp_directory_path() / "velnor-search-XXXXXX").string();
    path_ = fs::canonical(::mkdtemp(tmpl.data()));
  }
  ~TempDir() {
    std::error_code ec;
    // The error_code form keeps the destructor from throwing; whether removal worked is checked
    // just below instead.
    fs::remove_all(path_, ec);
    // std::filesystem names every path whole and fails below PATH_MAX.
    if (fs::exists(path_, ec)) std::system(("rm -rf -- '" + path_.string() + "'").c_str());
  }
  const fs::path& path() const { return path_; }
  std::string str() const { return path_.string(); }
  std::string operator/(std::string_view name) const { return (path_ / std::string(name)).string(); }

 private:
  fs::path path_;
};

// Makes the parent folders first, so a test can name "d/first.txt" in a folder not yet made;
// binary mode writes the bytes as given, so CR LF pairs, NUL bytes and byte-order marks reach the
// file unchanged.
void put(const std::string& path, std::string_view content) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

// Writes each UTF-16 unit low byte first after an FF FE mark, left off when mark is false: u"a"
// gives FF FE 61 00. Units are copied as they are, so a lone D800 is written as 00 D8, an unpaired
// surrogate in the file.
std::string utf16le(std::u16string_view s, bool mark = true) {
  std::string out = mark ? "\xFF\xFE" : "";
  for (char16_t u : s) out += {static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
  return out;
}
// The big-endian twin, always with the FE FF mark: u"a" gives FE FF 00 61.
std::string utf16be(std::u16string_view s) {
  std::string out = "\xFE\xFF";
  for (char16_t u : s) out += {static_cast<char>(u >> 8), static_cast<char>(u & 0xFF)};
  return out;
}

// What one search_walk call leaves: the hits in walk order and the number of files the walk
// counted, which the tests compare against the files the filter admits.
struct Walk {
  std::vector<SearchHit> hits;
  std::uint64_t counted = 0;
};

// Prepares the query as the matcher takes it, White_Space trimmed and then fully lower-cased, so
// tests may pass "NEEDLE" and match "needle"; the walk's return value is dropped here, and tests
// that need it call search_walk directly.
Walk walk(const std::string& root, std::string_view query, const ExtensionFilter& filter, bool recursive,
          unsigned threads) {
  Walk w;
  search_walk(root, text::to_lower_full(text::trim_white_space(query)), filter, recursive, w.counted, w.hits,
              WalkOptions{threads});
  return w;
}

// One thread and four: each walk test runs serially and in parallel and expects the same hits,
// order and count from both.
const unsigned kThreadCounts[] = {1, 4};

// The hits' relative paths in the order the walk gave them, so a whole order compares in one
// EXPECT.
std::vector<std::string> relatives(const std::vector<SearchHit>& hits) {
  std::vector<std::string> out;
  for (const auto& h : hits) out.push_back(h.relative_path);
  return out;
}

// ---------------------------------------------------------------------------
// Request

TEST(SearchRequest, BlankQueryComesFirstThenTheFolder) {
  TempDir dir;
  put(dir / "a.txt", "x");
  // The folder is missing on purpose: a blank query, whether empty, ASCII spaces, a tab mixed with
  // U+3000 or a lone line feed, is refused with kSearchEmptyQuery before the folder is looked at.
  for (std::string q : {"", "   ", "\t\u3000 \u3000", "\n"})
    EXPECT_EQ(search_folder(dir / "missing", q, "all-text", {}, true).error(), kSearchEmptyQuery);
  auto missing = search_folder(dir / "missing", "x", "all-text", {}, true);
  ASSERT_FALSE(missing);
  // A missing folder gives the system's own error text with its number, while a path naming a file
  // gives kSearchFolderMissing instead.
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
  EXPECT_EQ(search_folder(dir / "a.txt", "x", "all-text", {}, true).error(), kSearchFolderMissing);
  EXPECT_EQ(search_folder("", "x", "all-text", {}, true).error(), "No such file or directory (os error 2)");
  // A folder name holding a NUL byte, three bytes long here, is refused.
  EXPECT_FALSE(search_folder(std::string("a\0b", 3), "x", "all-text", {}, true));
  // The folder is used as sent: a space in front is part of the name.
  EXPECT_FALSE(search_folder(" " + dir.str(), "x", "all-text", {}, true));
}

TEST(SearchRequest, IdeographicSpacesAroundTheWordAreTrimmed) {
  TempDir dir;
  put(dir / "a.txt", "漢字の検索\n検索\u3000だけ\n");
  // The U+3000 and the space on both ends of the query are trimmed; the U+3000 inside the second
  // line stays in its snippet.
  auto hits = search_folder(dir.str(), "\u3000検索\u3000 ", "all-text", {}, true);
  ASSERT_TRUE(hits);
  ASSERT_EQ(hits->size(), 2u);
  // Columns count characters, not bytes: 漢, 字 and の come first, so 検索 starts at column 4 although
  // it starts at byte 10 in UTF-8.
  EXPECT_EQ((*hits)[0].column, 4u);
  EXPECT_EQ((*hits)[1].snippet, "検索\u3000だけ");
}

TEST(SearchRequest, RelativeFolderAgainstTheWorkingDirectoryGivesCanonicalPaths) {
  TempDir dir;
  put(dir / "sub/a.txt", "needle");
  fs::create_directory_symlink(dir / "sub", dir / "link");
  const fs::path back = fs::current_path();
  // The working directory is changed so "link" resolves as a relative name; it is set back before
  // any ASSERT, so a failed one cannot leave later tests running inside this temp folder.
  fs::current_path(dir.path());
  auto hits = search_folder("link", "needle", "all-text", {}, true);
  fs::current_path(back);
  ASSERT_TRUE(hits);
  ASSERT_EQ(hits->size(), 1u);
  // The link is resolved: the hit's path runs through sub, while relative_path is taken from the
  // searched folder.
  EXPECT_EQ((*hits)[0].path, dir / "sub/a.txt");
  EXPECT_EQ((*hits)[0].relative_path, "a.txt");
}

TEST(SearchRequest, ScopeTable) {
  // A named scope ignores the custom list passed with it ("zzz", "md").
  EXPECT_EQ(scope_filter("documents", {"zzz"}),
            (std::vector<std::string>{"md", "txt", "csv", "tsv", "log", "tex"}));
  EXPECT_EQ(scope_filter("web", {"md"}), (std::vector<std::string>{"html", "htm", "css", "js"}));
  EXPECT_EQ(scope_filter("config", {}), (std::vector<std::string>{"json", "xml", "yaml", "yml", "ini"}));
  EXPECT_EQ(scope_filter("programming", {}),
            (std::vector<std::string>{"py", "java", "c", "cpp", "h", "ps1", "bat"}));
  // all-known is the four named lists joined in order, 6 + 4 + 5 + 7 = 22 extensions, from md to
  // bat.
  auto known = scope_filter("all-known", {});
  ASSERT_TRUE(known);
  EXPECT_EQ(known->size(), 22u);
  EXPECT_EQ(known->front(), "md");
  EXPECT_EQ(known->back(), "bat");
  // all-text yields no list at all, meaning no filter, while any other name, including a case or
  // space variant of a real one, yields an empty list that admits nothing.
  EXPECT_EQ(scope_filter("all-text", {"md"}), std::nullopt);
  for (std::string other : {"", "Documents", "documents ", " web", "ALL-TEXT", "custom "})
    EXPECT_EQ(scope_filter(other, {"md"}), std::vector<std::string>{}) << other;
  EXPECT_EQ(scope_filter("custom", {" .MD ", "..Txt", "", ".", "tar.gz", "\u3000.Ｍd", ". md"}),
            (std::vector<std::string>{"md", "txt", "tar.gz", "Ｍd", " md"}));
  EXPECT_EQ(scope_filter("custom", {}), std::vector<std::string>{});
  // An item of only dots leaves nothing, reported as nullopt.
  EXPECT_EQ(normalize_custom_extension_items("...."), std::nullopt);
}

TEST(SearchRequest, ScopesOnFiles) {
  TempDir dir;
  const char* known[] = {"md",  "txt",  "csv", "tsv", "log", "tex",  "html", "htm", "css", "js",  "json",
                         "xml", "yaml", "yml", "ini", "py",  "java", "c",    "cpp", "h",   "ps1", "bat"};
  // 22 files with the known extensions, then five more that no named scope lists, so all-text
  // finds 27.
  for (const char* e : known) put(dir / (std::string("f.") + e), "needle");
  for (const char* name : {"readme", "f.rs", "f.markdown", "a.tar.gz", "f.MD.bak"}) put(dir / name, "needle");
  auto count = [&](const std::string& scope, std::vector<std::string> custom = {}) {
    // The query is upper-case while the files hold "needle", and the search is not recursive.
    auto hits = search_folder(dir.str(), "NEEDLE", scope, custom, false);
    EXPECT_TRUE(hits) << scope;
    return hits ? hits->size() : 0;
  };
  EXPECT_EQ(count("all-known"), 22u);
  EXPECT_EQ(count("all-text"), 27u);
  EXPECT_EQ(count("documents"), 6u);
  // The lambda returns zero on failure, but the EXPECT_TRUE inside it shows these zeroes come from
  // successful searches with an empty filter.
  EXPECT_EQ(count("Documents"), 0u);
  EXPECT_EQ(count(""), 0u);
  // Only f.md and f.txt match: "tar.gz" is kept as an item, but a file's extension is what follows
  // its last dot, "gz" for a.tar.gz.
  EXPECT_EQ(count("custom", {" .MD ", "..Txt", "", ".", "tar.gz"}), 2u);  // tar.gz never matches
  // "BAK" is lower-cased, so f.MD.bak and a.tar.gz are the two hits.
  EXPECT_EQ(count("custom", {"gz", "BAK"}), 2u);
  EXPECT_EQ(count("custom", {}), 0u);
  // The web scope ignores the custom md and txt and admits html, htm, css and js.
  EXPECT_EQ(count("web", {"md", "txt"}), 4u);
}

TEST(SearchRequest, UpperCaseQueryAndSigma) {
  TempDir dir;
  put(dir / "a.txt", "NeEdLe\nneedle NEEDLE\n");
  put(dir / "b.txt", "ΟΔΟΣ\nΣΑ\nσας\n");
  auto hits = search_folder(dir.str(), "NEEDLE", "custom", {"txt"}, false);
  ASSERT_TRUE(hits);
  EXPECT_EQ(hits->size(), 2u);
  // A capital sigma ending a word lower-cases to final sigma; the query's
  // lone capital sigma to small sigma.
  auto sigma = search_folder(dir.str(), "Σ", "custom", {"txt"}, false);
  ASSERT_TRUE(sigma);
  // "ΟΔΟΣ" gives no hit: its last letter becomes final sigma, which the query's small sigma does
  // not equal.
  ASSERT_EQ(sigma->size(), 2u);
  EXPECT_EQ((*sigma)[0].snippet, "ΣΑ");
  EXPECT_EQ((*sigma)[1].snippet, "σας");
  auto word = search_folder(dir.str(), "ΑΣ", "custom", {"txt"}, false);  // lower-cased: ας
  ASSERT_TRUE(word);
  // Only "σας" holds alpha followed by final sigma once lower-cased; "ΣΑ" becomes "σα" and "ΟΔΟΣ"
  // has no alpha.
  ASSERT_EQ(word->size(), 1u);
  EXPECT_EQ((*word)[0].snippet, "σας");
}

// ---------------------------------------------------------------------------
// Walk

// The order the walk must give: depth first, entries as the system lists
// them (the same listing std::filesystem reads), links and skipped names out.
void expected_order(const fs::path& folder, const std::string& rel, std::vector<std::string>& out) {
  for (const auto& e : fs::directory_iterator(folder)) {
    std::string name = e.path().filename().string();
    std::string r = rel.empty() ? name : rel + "/" + name;
    // Links are dropped before the folder test because directory_entry::is_directory follows a
    // link, so a link to a folder would otherwise be walked.
    if (e.is_symlink()) continue;
    if (e.is_directory()) {
      // Skipped folder names compare in ASCII lower case, so "NODE_Modules" and ".GIT" are skipped
      // too.
      std::string lower = text::to_lower_ascii(name);
      if (lower != "node_modules" && lower != "target" && lower != ".git") expected_order(e.path(), r, out);
    } else if (name.ends_with(".txt")) {
      out.push_back(r);
    }
  }
}

TEST(SearchWalk, DepthFirstInListingOrderOnEveryThreadCount) {
  TempDir dir;
  // A fixed seed gives the same tree each run; each folder's parent is one made earlier, so the 26
  // folders, root included, form one tree.
  std::mt19937 rng(5);
  std::vector<std::string> folders{""};
  for (int i = 0; i < 25; ++i) {
    std::string parent = folders[rng() % folders.size()];
    folders.push_back((parent.empty() ? "" : parent + "/") + "d" + std::to_string(i));
  }
  for (int i = 0; i < 150; ++i) {
    std::string folder = folders[rng() % folders.size()];
    std::string name =
        (folder.empty() ? "" : folder + "/") + "f" + std::to_string(i) + (i % 5 ? ".txt" : ".bin");
    std::string body;
    for (int l = 0; l < 3; ++l) body += l == i % 3 ? "x needle " + std::to_string(i) + "\n" : "other\n";
    put(dir / name, body);
  }
  // An empty folder in the middle must add neither hits nor count.
  fs::create_directories(dir / "d3/empty");
  std::vector<std::string> order;
  expected_order(dir.path(), "", order);
  ASSERT_GT(order.size(), 100u);

  Walk one = walk(dir.str(), "needle", std::vector<std::string>{"txt"}, true, 1);
  EXPECT_EQ(relatives(one.hits), order);
  EXPECT_EQ(one.counted, order.size());
  for (const auto& h : one.hits) {
    EXPECT_EQ(h.path, dir.str() + "/" + h.relative_path);
    // Folder names start with d, so the last f in the relative path is the file's own; stoi reads
    // the digits after it and stops at the dot.
    int i = std::stoi(h.relative_path.substr(h.relative_path.rfind('f') + 1));
    EXPECT_EQ(h.line, static_cast<std::uint64_t>(i % 3 + 1));
    // Column 3 because each matching line is "x needle" followed by the number.
    EXPECT_EQ(h.column, 3u);
    EXPECT_EQ(h.snippet, "x needle " + std::to_string(i));
  }
  // More threads must keep the exact serial order, not just the same set of hits.
  for (unsigned threads : {2u, 4u, 8u}) {
    Walk many = walk(dir.str(), "needle", std::vector<std::string>{"txt"}, true, threads);
    ASSERT_EQ(many.hits.size(), one.hits.size());
    for (std::size_t k = 0; k < one.hits.size(); ++k) {
      EXPECT_EQ(many.hits[k].path, one.hits[k].path);
      EXPECT_EQ(many.hits[k].line, one.hits[k].line);
      EXPECT_EQ(many.hits[k].snippet, one.hits[k].snippet);
    }
    EXPECT_EQ(many.counted, one.counted);
  }
  // Not recursive: the root's own files only.
  std::vector<std::string> top;
  // Root files are those whose relative path has no slash.
  for (const auto& r : order)
    if (r.find('/') == std::string::npos) top.push_back(r);
  EXPECT_EQ(relatives(walk(dir.str(), "needle", std::vector<std::string>{"txt"}, false, 1).hits), top);
}

TEST(SearchWalk, SkippedFolderNamesLinksAndHiddenFiles) {
  TempDir root_parent;
  // The root's own name is node_modules, yet it is searched; only folders below it are skipped by
  // name.
  std::string root = root_parent / "node_modules";  // the root itself is searched whatever its name
  for (const char* skipped : {"node_modules", "NODE_Modules", "target", "Target", ".git", ".GIT"})
    put(root + "/" + skipped + "/a.txt", "needle");
  // Near-misses of the skipped names, and hidden folders, are walked.
  for (const char* kept : {"targets", "git", "node_modules2", ".hidden"})
    put(root + "/" + kept + "/a.txt", "needle");
  put(root + "/.hidden.txt", "needle");
  put(root_parent / "outside/file.txt", "needle");
  put(root + "/real.txt", "needle");
  // A link to a file, a link to a folder outside the root and a dangling link: none yields a hit,
  // so outside/file.txt is never found.
  fs::create_symlink(root + "/real.txt", root + "/link-to-file.txt");
  fs::create_directory_symlink(root_parent / "outside", root + "/link-to-folder");
  fs::create_symlink(root_parent / "nowhere", root + "/dangling.txt");
  for (unsigned threads : kThreadCounts) {
    Walk w = walk(root, "needle", std::nullopt, true, threads);
    std::vector<std::string> got = relatives(w.hits);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{".hidden.txt", ".hidden/a.txt", "git/a.txt",
                                             "node_modules2/a.txt", "real.txt", "targets/a.txt"}));
    EXPECT_EQ(w.counted, 6u);  // links are not counted
  }
}

TEST(SearchWalk, ExtensionRules) {
  // The extension is the ASCII-lower-cased text after the last dot, and empty when the only dot
  // leads the name (".txt"), ends it ("a.") or is followed by invalid UTF-8 ("a.\xFF"); "..md"
  // still gives "md" because its last dot is not the first character, and the full-width Ｍ is not
  // folded.
  EXPECT_EQ(file_extension("readme"), "");
  EXPECT_EQ(file_extension(".txt"), "");
  EXPECT_EQ(file_extension("UP.TXT"), "txt");
  EXPECT_EQ(file_extension("a.tar.gz"), "gz");
  EXPECT_EQ(file_extension("a."), "");
  EXPECT_EQ(file_extension("..md"), "md");
  EXPECT_EQ(file_extension("a.\xFF"), "");
  EXPECT_EQ(file_extension("a.Ｍd"), "Ｍd");

  TempDir dir;
  for (const char* name : {"readme", ".txt", "UP.TXT", "a.tar.gz", "a.", "x.txt"}) put(dir / name, "needle");
  auto names = [&](const ExtensionFilter& f) {
    auto r = relatives(walk(dir.str(), "needle", f, true, 1).hits);
    std::sort(r.begin(), r.end());
    return r;
  };
  EXPECT_EQ(names(std::vector<std::string>{"txt"}), (std::vector<std::string>{"UP.TXT", "x.txt"}));
  // An empty item admits files with no extension, readme, .txt and a., beside a.tar.gz through
  // "gz".
  EXPECT_EQ(names(std::vector<std::string>{"gz", ""}),
            (std::vector<std::string>{".txt", "a.", "a.tar.gz", "readme"}));
  EXPECT_EQ(names(std::vector<std::string>{"tar.gz"}), std::vector<std::string>{});
  // nullopt is no filter: all six files are hits.
  EXPECT_EQ(names(std::nullopt).size(), 6u);
}

TEST(SearchWalk, TenMebibyteBoundary) {
  TempDir dir;
  // A file of exactly kSearchMaxFileSize bytes with the needle on its first line; replace
  // overwrites seven bytes so the size stays exact, and one more 'a' makes the second file one
  // byte over.
  std::string big(kSearchMaxFileSize, 'a');
  big.replace(0, 7, "needle\n");
  put(dir / "exact.txt", big);
  big += 'a';
  put(dir / "over/over.txt", big);
  for (unsigned threads : kThreadCounts) {
    Walk w = walk(dir.str(), "needle", std::nullopt, true, threads);
    // Only the file at the limit is read.
    EXPECT_EQ(relatives(w.hits), std::vector<std::string>{"exact.txt"});
    EXPECT_EQ(w.counted, 2u);  // the larger one still counts
  }
}

TEST(SearchWalk, StopsAtTheThousandthHitInsideAFile) {
  TempDir dir;
  std::string body;
  for (int i = 1; i <= 600; ++i) body += "needle " + std::to_string(i) + "\n";
  put(dir / "d/first.txt", body);
  put(dir / "d/second.txt", body);
  put(dir / "d/third.txt", body);
  std::vector<std::string> order;
  // Which file comes first is the listing's choice, so the expected order comes from the same
  // listing.
  expected_order(dir / "d", "", order);
  for (unsigned threads : kThreadCounts) {
    Walk w = walk(dir / "d", "NEEDLE", std::nullopt, true, threads);
    ASSERT_EQ(w.hits.size(), kSearchMaxHits);
    EXPECT_EQ(w.hits[599].relative_path, order[0]);
    EXPECT_EQ(w.hits[600].relative_path, order[1]);
    EXPECT_EQ(w.hits[999].relative_path, order[1]);
    EXPECT_EQ(w.hits[999].line, 400u);
    EXPECT_EQ(w.counted, 2u);  // the third file is never reached
  }
  // Three times in a line: one hit, the first column.
  put(dir / "e/three.txt", "..needle needle needle");
  Walk w = walk(dir / "e", "needle", std::nullopt, true, 1);
  ASSERT_EQ(w.hits.size(), 1u);
  // Only the first occurrence in a line is a hit, after the two dots at column 3.
  EXPECT_EQ(w.hits[0].column, 3u);
}

TEST(SearchWalk, TheTwentyThousandthCountedFileIsTheLastLookedAt) {
  TempDir dir;
  // 20001 empty .txt files, plus a .bin every 400th (51 of them) that the txt filter keeps out of
  // the count.
  for (int i = 0; i < 20001; ++i) {
    std::ofstream(dir / ("f" + std::to_string(i) + ".txt"));
    if (i % 400 == 0) std::ofstream(dir / ("g" + std::to_string(i) + ".bin"));
  }
  std::vector<std::string> order;
  expected_order(dir.path(), "", order);
  ASSERT_EQ(order.size(), 20001u);
  // The files at listing positions 0, 19999 and 20000 get the needle: the first two are within the
  // cap of 20000 counted files and the last is past it.
  put(dir / order[19999], "needle 20000");
  put(dir / order[20000], "needle 20001");
  put(dir / order[0], "needle 1");
  for (unsigned threads : kThreadCounts) {
    Walk w = walk(dir.str(), "needle", std::vector<std::string>{"txt"}, true, threads);
    ASSERT_EQ(w.hits.size(), 2u);
    EXPECT_EQ(w.hits[0].snippet, "needle 1");
    EXPECT_EQ(w.hits[1].snippet, "needle 20000");
    // The count stops at 20000, so order[20000] is never opened.
    EXPECT_EQ(w.counted, 20000u);
  }
}

// Opens fail for names that end in "locked.txt" or "closed", as a denied
// file or folder (or one that vanished since the listing) would.
int failing_open(const char* path, int flags) {
  // Installed through platform::testing::set_open, this replaces the open the walk uses; matching
  // by suffix makes both the file locked.txt and the folder b/closed fail with EACCES while every
  // other path opens normally.
  std::string_view p(path);
  if (p.ends_with("locked.txt") || p.ends_with("closed")) {
    errno = EACCES;
    return -1;
  }
  return ::open(path, flags);
}

TEST(SearchWalk, UnreadableFilesAndFoldersArePassedOver) {
  TempDir dir;
  put(dir / "a/locked.txt", "needle");
  put(dir / "b/closed/x.txt", "needle");
  put(dir / "c.txt", "needle");
  // The hook stays for the loop and the root search below and is removed before any ASSERT, so a
  // failure cannot leave it in place for later tests.
  platform::testing::set_open(&failing_open);
  for (unsigned threads : kThreadCounts) {
    Walk w = walk(dir.str(), "needle", std::nullopt, true, threads);
    // An access error does not fail the search: the walk goes on and c.txt is the only hit.
    EXPECT_EQ(relatives(w.hits), std::vector<std::string>{"c.txt"});
    EXPECT_EQ(w.counted, 2u);  // the locked file counts, the closed folder's file is never seen
  }
  // A root that cannot be listed yields nothing, and no error.
  auto hits = search_folder(dir / "b/closed", "needle", "all-text", {}, true);
  platform::testing::set_open(nullptr);
  // The root itself cannot be opened, yet the result is success with no hits.
  ASSERT_TRUE(hits);
  EXPECT_TRUE(hits->empty());
}

TEST(SearchWalk, FifosAndOtherNonRegularFilesAreCountedNotRead) {
  TempDir dir;
  // A FIFO named like a text file: opening it for reading would block until a writer appears, so
  // it must be counted without being read.
  ASSERT_EQ(::mkfifo((dir / "pipe.txt").c_str(), 0644), 0);
  put(dir / "a.txt", "needle");
  Walk w = walk(dir.str(), "needle", std::nullopt, true, 4);
  EXPECT_EQ(relatives(w.hits), std::vector<std::string>{"a.txt"});
  // The FIFO and a.txt.
  EXPECT_EQ(w.counted, 2u);
}

// Makes the folders of `folders` ("/"-separated) below `base`, and `file` in
// the last one, a name at a time through folder descriptors: the whole path
// may be longer than PATH_MAX, which no single call takes.
void put_deep(const std::string& base, const std::string& folders, const std::string& file,
              std::string_view content) {
  // Each step opens the next folder relative to the current descriptor, so no call ever sees more
  // than one name.
  int dir = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(dir, 0);
  for (std::size_t at = 0; at < folders.size();) {
    // find gives npos at the last name, which min turns into the end of the string; at then moves
    // past the slash.
    std::size_t end = std::min(folders.find('/', at), folders.size());
    std::string name = folders.substr(at, end - at);
    at = end + 1;
    // EEXIST is accepted so two calls can share a chain, as b.txt and other.txt do.
    ASSERT_TRUE(::mkdirat(dir, name.c_str(), 0755) == 0 || errno == EEXIST);
    int next = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(dir);
    ASSERT_GE(next, 0);
    dir = next;
  }
  int fd = ::openat(dir, file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ::close(dir);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
  ::close(fd);
}

TEST(SearchWalk, PathsLongerThanPathMaxAreSearchedToTheEnd) {
  TempDir dir;
  // 48 folders of 201 to 250 bytes: the files sit at about 2,300, 5,000 and
  // 11,000 bytes, so the deepest path is opened in three pieces.
  std::vector<std::string> levels;
  // Names of 200 + i letters for i from 0 to 47, each ending in a slash, their letter cycling
  // through a to z.
  for (int i = 0; i < 48; ++i) levels.push_back(std::string(200 + i, static_cast<char>('a' + i % 26)) + "/");
  // chain(n) is the first n names joined, with the trailing slash dropped: a path relative to dir.
  auto chain = [&](int n) {
    std::string r;
    for (int i = 0; i < n; ++i) r += levels[i];
    r.pop_back();
    return r;
  };
  put_deep(dir.str(), chain(10), "a.txt", "needle at ten\n");
  put_deep(dir.str(), chain(22), "b.txt", "x\r\nx needle 22\r\n");
  put_deep(dir.str(), chain(22), "other.txt", "nothing here");
  put_deep(dir.str(), chain(48), "c.txt", "漢字 NEEDLE");
  const std::string deepest = dir.str() + "/" + chain(48) + "/c.txt";
  ASSERT_GT(deepest.size(), 2u * PATH_MAX);
  // At 22 levels the folder's full path already passes PATH_MAX, so b.txt too needs the walk's
  // piecewise open.
  ASSERT_GT(dir.str().size() + chain(22).size(), static_cast<std::size_t>(PATH_MAX));
  // The request's folder test takes such paths too.
  EXPECT_TRUE(platform::is_folder(dir.str() + "/" + chain(48) + "/"));
  EXPECT_FALSE(platform::is_folder(deepest));
  EXPECT_FALSE(platform::is_folder(deepest + "-missing"));

  struct Expect {
    std::string relative;
    std::uint64_t line, column;
    std::string snippet;
  };
  const std::vector<Expect> expect{{chain(10) + "/a.txt", 1, 1, "needle at ten"},
                                   {chain(22) + "/b.txt", 2, 3, "x needle 22"},
                                   {chain(48) + "/c.txt", 1, 4, "漢字 NEEDLE"}};
  std::vector<std::string> one_thread_order;
  for (unsigned threads : kThreadCounts) {
    // The documents scope admits .txt; the last argument sets the thread count.
    auto hits = search_folder_with(dir.str(), "needle", "documents", {}, true, {threads});
    ASSERT_TRUE(hits) << hits.error();
    ASSERT_EQ(hits->size(), expect.size()) << threads;
    // Whether a folder's file or its subfolder comes first is the listing's
    // choice; every thread count keeps it.
    if (threads == 1) one_thread_order = relatives(*hits);
    EXPECT_EQ(relatives(*hits), one_thread_order);
    // Sorting by relative length puts the hits in depth order, 10, 22 then 48 levels, whatever the
    // listing chose.
    std::sort(hits->begin(), hits->end(), [](const SearchHit& x, const SearchHit& y) {
      return x.relative_path.size() < y.relative_path.size();
    });
    for (std::size_t k = 0; k < expect.size(); ++k) {
      EXPECT_EQ((*hits)[k].relative_path, expect[k].relative);
      EXPECT_EQ((*hits)[k].path, dir.str() + "/" + expect[k].relative);
      EXPECT_EQ((*hits)[k].line, expect[k].line);
      EXPECT_EQ((*hits)[k].column, expect[k].column);
      EXPECT_EQ((*hits)[k].snippet, expect[k].snippet);
    }
    Walk w = walk(dir.str(), "needle", std::nullopt, true, threads);
    // a.txt, b.txt, other.txt and c.txt.
    EXPECT_EQ(w.counted, 4u);
    // A folder whose path is longer than PATH_MAX, as the root.
    std::uint64_t counted = 0;
    std::vector<SearchHit> below;
    // search_walk returns 0 here; relative paths are taken from this deep root, so c.txt's loses
    // chain(30) and its slash, and c.txt is the only file below it.
    EXPECT_EQ(
        search_walk(dir.str() + "/" + chain(30), "needle", std::nullopt, true, counted, below, {threads}), 0);
    ASSERT_EQ(below.size(), 1u);
    EXPECT_EQ(below[0].relative_path, expect[2].relative.substr(chain(30).size() + 1));
    EXPECT_EQ(counted, 1u);
  }
}

// Opens fail as when the process has no descriptor left: for the folder
// "crowded" and the file "busy.txt".
int exhausted_open(const char* path, int flags) {
  // Replaces the walk's open: the folder crowded fails with EMFILE and busy.txt with ENFILE, while
  // every other path goes to platform::open_path.
  std::string_view p(path);
  if (p.ends_with("/crowded")) {
    errno = EMFILE;
    return -1;
  }
  if (p.ends_with("/busy.txt")) {
    errno = ENFILE;
    return -1;
  }
  return platform::open_path(path, flags);
}

TEST(SearchWalk, APartTheWalkCouldNotLookAtFailsTheSearch) {
  const std::string emfile = "Too many open files (os error 24)";
  const std::string enfile = "Too many open files in system (os error 23)";
  TempDir dir;
  put(dir / "one/a.txt", "needle");
  // crowded is reached only through sub, so this failure comes from deep in a recursive walk.
  put(dir / "one/sub/crowded/x.txt", "needle");
  put(dir / "two/a.txt", "needle");
  put(dir / "two/busy.txt", "needle");
  put(dir / "three/a.txt", "needle");
  std::string big;
  for (int i = 0; i < 1000; ++i) big += "needle\n";
  // 1000 matching lines in big.txt reach kSearchMaxHits on their own, as the thousand-hit test
  // shows.
  put(dir / "four/big.txt", big);
  fs::create_directories(dir / "four/crowded");
  // Whether big.txt is listed before the folder crowded in "four" decides whether the hit cap ends
  // the walk before crowded is opened.
  bool big_first = fs::directory_iterator(dir / "four")->path().filename() == "big.txt";

  platform::testing::set_open(&exhausted_open);
  for (unsigned threads : kThreadCounts) {
    for (const auto& [folder, error] :
         {std::pair{dir / "one", emfile}, std::pair{dir / "one/sub/crowded", emfile},
          std::pair{dir / "two", enfile}, std::pair{dir.str(), std::string()}}) {
      // Unlike the denied root that gave no hits, running out of descriptors fails the search,
      // wherever it happens, the root included.
      auto r = search_folder_with(folder, "needle", "all-text", {}, true, {threads});
      // The whole tree holds both failures.
      if (folder == dir.str()) {
        // Which failure comes first depends on the listing; one of them does.
        ASSERT_FALSE(r) << threads;
        EXPECT_TRUE(r.error() == emfile || r.error() == enfile) << r.error();
        continue;
      }
      ASSERT_FALSE(r) << folder << " " << threads;
      EXPECT_EQ(r.error(), error);
    }
    // Not reached, so not a failure: a folder not walked, and one after the
    // hit cap stopped the search.
    auto flat = search_folder_with(dir / "one", "needle", "all-text", {}, false, {threads});
    // Not recursive, so one/sub is never entered, crowded's failure never happens and one/a.txt is
    // the one hit.
    ASSERT_TRUE(flat);
    EXPECT_EQ(flat->size(), 1u);
    auto four = search_folder_with(dir / "four", "needle", "all-text", {}, true, {threads});
    // With big.txt first the cap ends the search as a success; otherwise crowded is opened first
    // and its EMFILE fails it.
    if (big_first) {
      ASSERT_TRUE(four) << four.error();
      EXPECT_EQ(four->size(), kSearchMaxHits);
    } else {
      ASSERT_FALSE(four);
      EXPECT_EQ(four.error(), emfile);
    }
    // three holds nothing whose open fails.
    EXPECT_TRUE(search_folder_with(dir / "three", "needle", "all-text", {}, true, {threads}));
  }
  platform::testing::set_open(nullptr);
}

// ---------------------------------------------------------------------------
// Decoding and lines, each case through the file it is stored in.

struct Hit {
  // The fields of a SearchHit that the decoding cases check; the defaulted == lets vectors of them
  // compare, and PrintTo below makes gtest show a mismatch as {line,column,snippet}.
  std::uint64_t line, column;
  std::string snippet;
  bool operator==(const Hit&) const = default;
};
void PrintTo(const Hit& h, std::ostream* os) {
  *os << "{" << h.line << "," << h.column << "," << h.snippet << "}";
}

// Writes the bytes as f.txt in a fresh folder and searches it alone, not recursive, with all-text
// so any name is admitted; a failed search shows as an EXPECT failure and an empty list.
std::vector<Hit> search_bytes(std::string_view bytes, std::string_view query) {
  TempDir dir;
  put(dir / "f.txt", bytes);
  auto hits = search_folder(dir.str(), std::string(query), "all-text", {}, false);
  EXPECT_TRUE(hits);
  std::vector<Hit> out;
  if (hits)
    for (auto& h : *hits) out.push_back({h.line, h.column, h.snippet});
  return out;
}

TEST(SearchDecoding, EachPath) {
  // 100 and 101 scalar values with the form feed, the needle and the line feed.
  const std::string hundred(92, 'x'), hundred_one(93, 'x');
  // One case per decoding path: the bytes as stored, the query as typed, and the hits expected,
  // none when the file is to be passed over.
  struct Case {
    const char* what;
    std::string bytes;
    std::string query;
    std::vector<Hit> expect;
  };
  // Worked columns: the Shift_JIS line reads 漢, 字, space, needle, space, so テスト starts at 11; two
  // U+0130 each lower-case to two scalar values, putting needle at 5 rather than 3, so columns
  // count the lower-cased text; an emoji counts once, not as two UTF-16 units; a byte-order mark
  // takes no column; the trimmed snippet keeps the untrimmed line's column, 4. In 100 characters
  // one form feed passes the file over; in 101 it is read, with needle at 93 + 1 + 1 = 95.
  const Case cases[] = {
      {"FF FE with an odd last byte", utf16le(u"ab\nx needle\n") + "\x6E", "needle", {{2, 3, "x needle"}}},
      {"FF FE with an unpaired surrogate", utf16le(u"\xD800needle"), "needle", {{1, 2, "\uFFFDneedle"}}},
      {"FE FF", utf16be(u"漢字needle"), "NEEDLE", {{1, 3, "漢字needle"}}},
      {"EF BB BF: a match at the start has column 1", "\xEF\xBB\xBFneedle\r\n", "needle", {{1, 1, "needle"}}},
      {"Shift_JIS that decodes",
       "\x8A\xBF\x8E\x9A needle \x83\x65\x83\x58\x83\x67",
       "テスト",
       {{1, 11, "漢字 needle テスト"}}},
      {"Shift_JIS half-width", "\xB6\xC0\xB6\xC5", "ｶﾀ", {{1, 1, "ｶﾀｶﾅ"}}},
      {"not Shift_JIS either", "\x82\x20needle", "needle", {}},
      {"a NUL byte", std::string("needle\0", 7), "needle", {}},
      {"one control in 100 characters", hundred + "\fneedle\n", "needle", {}},
      {"one control in 101 characters",
       hundred_one + "\fneedle\n",
       "needle",
       {{1, 95, hundred_one + "\fneedle"}}},
      {"CR LF lines", "a\r\nb needle \r\n\r\nneedle", "needle", {{2, 3, "b needle"}, {4, 1, "needle"}}},
      {"lone CRs do not split", "a\rb\rneedle\r", "needle", {{1, 5, "a\rb\rneedle"}}},
      {"after three kanji", "漢字漢needle", "needle", {{1, 4, "漢字漢needle"}}},
      {"after a character outside the BMP", "\U0001F600needle", "needle", {{1, 2, "\U0001F600needle"}}},
      {"U+0130 lower-cases to two", "\u0130\u0130needle", "needle", {{1, 5, "\u0130\u0130needle"}}},
      {"U+0130 matched by i", "x\u0130", "I", {{1, 2, "x\u0130"}}},
      {"Kelvin sign matched by k", "\u212Aelvin", "KELVIN", {{1, 1, "\u212Aelvin"}}},
      {"empty file", "", "needle", {}},
      {"final line feed adds no line", "needle\n\n", "needle", {{1, 1, "needle"}}},
      {"snippet trimmed by White_Space", "\u3000\t needle \u00A0\u2028", "needle", {{1, 4, "needle"}}},
  };
  // Each case gets its own folder through search_bytes.
  for (const Case& c : cases) EXPECT_EQ(search_bytes(c.bytes, c.query), c.expect) << c.what;
}

TEST(SearchDecoding, TheSameTextThroughEveryEncodingGivesTheSameHits) {
  // Texts with CR LF, lone line feeds, U+0130 and U+3000, none outside the BMP, which the small
  // encoder below needs: it writes each unit as one, two or three UTF-8 bytes and has no four-byte
  // form.
  const std::u16string texts[] = {u"漢字needle\r\nNEEDLE x\nnone\n\u0130\u0130needle",
                                  u"\u3000テスト\u3000needle"};
  for (const auto& t : texts) {
    std::string u8;
    for (std::size_t i = 0; i < t.size(); ++i) {
      char32_t c = t[i];
      if (c < 0x80)
        u8 += static_cast<char>(c);
      else if (c < 0x800)
        u8 += {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
      else
        u8 += {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
               static_cast<char>(0x80 | (c & 0x3F))};
    }
    auto expect = search_bytes(u8, "needle");
    // The UTF-8 baseline must have hits, or the equalities below would hold for nothing.
    ASSERT_FALSE(expect.empty());
    EXPECT_EQ(search_bytes("\xEF\xBB\xBF" + u8, "needle"), expect);
    EXPECT_EQ(search_bytes(utf16le(t), "needle"), expect);
    EXPECT_EQ(search_bytes(utf16be(t), "needle"), expect);
  }
}

// ---------------------------------------------------------------------------
// Matcher: the prefiltered scan gives what lower-casing every line gives.

std::vector<char16_t> utf16_units(std::string_view s) {
  // Decodes UTF-8 by the lead byte's range alone, with no check of the continuation bytes, so it
  // takes only well-formed text like the alphabets below; values from 0x10000 up become a
  // surrogate pair, U+1F600 giving D83D DE00.
  std::vector<char16_t> out;
  for (std::size_t i = 0; i < s.size();) {
    unsigned c = static_cast<unsigned char>(s[i]);
    char32_t v;
    int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    v = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
    for (int k = 1; k < n; ++k) v = (v << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    i += n;
    if (v >= 0x10000) {
      out.push_back(static_cast<char16_t>(0xD800 + ((v - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((v - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(v));
    }
  }
  return out;
}

// Shift_JIS bytes of the text (each character's first form), if it has them.
std::optional<std::string> shift_jis_of(std::string_view s) {
  std::string out;
  for (char16_t u : utf16_units(s)) {
    auto forms = text::shift_jis_byte_forms(u);
    // A unit with no Shift_JIS form, or any surrogate, makes the whole text unencodable.
    if (forms.empty() || (u >= 0xD800 && u <= 0xDFFF)) return std::nullopt;
    out += forms.back();  // the last: for duplicates, the NEC or IBM form
  }
  return out;
}

TEST(SearchMatcher, PrefilterAgreesWithTheLineByLineDefinition) {
  // Characters that trip case folding, K, k and the Kelvin sign, I, i, U+0130 and a combining dot,
  // the three sigmas, full-width A, plus three forms of line break, so random texts cross lines
  // and fold unlike ASCII.
  const std::string alphabet[] = {"a",  "A",      "b",      "K",      "k",      "\u212A", "i",
                                  "I",  "\u0130", "\u0307", "\u03A3", "\u03C3", "\u03C2", "漢",
                                  "字", "ｱ",      "é",      "É",      "1",      " ",      "\n",
                                  "\r", "\r\n",   "\u3000", "\u2252", "Ａ",     "ａ",     "\U0001F600"};
  std::mt19937 rng(17);
  auto random_text = [&](int max) {
    std::string s;
    // The count is below max, so some texts and needles are empty.
    int n = static_cast<int>(rng() % max);
    for (int i = 0; i < n; ++i) s += alphabet[rng() % std::size(alphabet)];
    return s;
  };
  int with_hits = 0;
  for (int round = 0; round < 20000; ++round) {
    // The needle is prepared as a query would be; a blank one is skipped, as the request would
    // refuse it.
    std::string needle = text::to_lower_full(text::trim_white_space(random_text(4)));
    if (needle.empty()) continue;
    NeedleMatcher m(needle);
    std::string t = random_text(60);
    std::vector<LineHit> fast, plain;
    // scan with the prefilter and scan_plain without must give the same hits in the same order,
    // line, column and text each, under the same cap of 1000.
    m.scan(t, fast, 1000);
    m.scan_plain(t, plain, 1000);
    ASSERT_EQ(fast.size(), plain.size()) << "needle " << needle << " text " << t;
    for (std::size_t k = 0; k < fast.size(); ++k) {
      ASSERT_EQ(fast[k].line, plain[k].line) << needle << " / " << t;
      ASSERT_EQ(fast[k].column, plain[k].column) << needle << " / " << t;
      ASSERT_EQ(fast[k].text, plain[k].text) << needle << " / " << t;
    }
    with_hits += !fast.empty();
    // The byte test before decoding never rules out a file that has hits,
    // whichever encoding holds the text.
    if (!plain.empty()) {
      // A text with hits must pass the byte test as UTF-8, as UTF-16 with either mark, and as
      // Shift_JIS when it can be encoded.
      ASSERT_TRUE(m.may_match_bytes(t)) << needle << " / " << t;
      for (bool little : {true, false}) {
        std::string u16 = little ? "\xFF\xFE" : "\xFE\xFF";
        for (char16_t u : utf16_units(t)) {
          char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
          u16 += little ? std::string{lo, hi} : std::string{hi, lo};
        }
        ASSERT_TRUE(m.may_match_bytes(u16)) << needle << " / " << t;
      }
      if (auto sjis = shift_jis_of(t)) {
        std::string decoded;
        // The Shift_JIS bytes are decoded back and compared, so the byte test is asked about bytes
        // that really hold t.
        ASSERT_TRUE(text::decode_shift_jis_fatal(
            {reinterpret_cast<const std::uint8_t*>(sjis->data()), sjis->size()}, decoded));
        ASSERT_EQ(decoded, t);
        ASSERT_TRUE(m.may_match_bytes(*sjis)) << needle << " / " << t;
      }
    }
  }
  EXPECT_GT(with_hits, 2000);  // the cases did exercise matches
}

TEST(SearchWalk, FastPathsGiveThePlainAnswer) {
  // Files in every encoding (some broken, some binary) and needles of every
  // prefilter kind: the answer with byte tests, prefilters and threads is
  // the plain one, hit for hit.
  const std::string alphabet[] = {"a",      "A",    "K",      "\u212A", "i",  "\u0130", "\u03A3", "\u03C3",
                                  "\u03C2", "漢",   "字",     "ｱ",      "é",  "É",      "1",      " ",
                                  "\n",     "\r\n", "\u3000", "\u2252", "Ａ", "ａ"};
  std::mt19937 rng(31);
  TempDir dir;
  // 80 files, f % 5 picking the stored form: 0 UTF-8, 1 UTF-8 with a mark, 2 UTF-16 LE, 3
  // Shift_JIS, 4 UTF-8 ending in 82 20, which is not Shift_JIS, or in a NUL; f % 7 spreads them
  // over seven folders.
  for (int f = 0; f < 80; ++f) {
    std::string t;
    for (int i = 0, n = static_cast<int>(rng() % 300); i < n; ++i) {
      const std::string& piece = alphabet[rng() % std::size(alphabet)];
      if (f % 5 != 3 || shift_jis_of(piece)) t += piece;  // Shift_JIS files hold what it can encode
      if (f % 3 == 0 && i == n / 2) t += "\f";            // passes the text test in long files only
    }
    std::string bytes;
    switch (f % 5) {
      case 0:
        bytes = t;
        break;
      case 1:
        bytes = "\xEF\xBB\xBF" + t;
        break;
      case 2: {
        bytes = "\xFF\xFE";
        for (char16_t u : utf16_units(t)) bytes += {static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
        break;
      }
      case 3:
        // value() holds: case 3 files took only pieces that shift_jis_of can encode.
        bytes = shift_jis_of(t).value();
        break;
      case 4:
        bytes = t + (f % 2 ? std::string("\x82\x20") : std::string(1, '\0'));
        break;
    }
    put(dir / ("d" + std::to_string(f % 7) + "/f" + std::to_string(f) + ".txt"), bytes);
  }
  int with_hits = 0;
  for (int round = 0; round < 150; ++round) {
    std::string query;
    for (int i = 0, n = 1 + static_cast<int>(rng() % 3); i < n; ++i)
      query += alphabet[rng() % std::size(alphabet)];
    // Blank queries are skipped, since the request refuses them.
    if (text::trim_white_space(query).empty()) continue;
    // The run with options {1, true} is the reference; the runs with false on one and on four
    // threads must match it hit for hit.
    auto plain = search_folder_with(dir.str(), query, "all-text", {}, true, {1, true});
    ASSERT_TRUE(plain);
    for (unsigned threads : kThreadCounts) {
      auto fast = search_folder_with(dir.str(), query, "all-text", {}, true, {threads, false});
      ASSERT_TRUE(fast);
      ASSERT_EQ(fast->size(), plain->size()) << query;
      for (std::size_t k = 0; k < plain->size(); ++k) {
        EXPECT_EQ((*fast)[k].path, (*plain)[k].path) << query;
        EXPECT_EQ((*fast)[k].line, (*plain)[k].line) << query;
        EXPECT_EQ((*fast)[k].column, (*plain)[k].column) << query;
        EXPECT_EQ((*fast)[k].snippet, (*plain)[k].snippet) << query;
      }
    }
    with_hits += !plain->empty();
  }
  // Enough queries found something for the comparison to carry weight.
  EXPECT_GT(with_hits, 30);
}

TEST(SearchMatcher, FindBytesAgreesWithAPlainSearch) {
  std::mt19937 rng(29);
  // Letters, the '@', '`', '[' and '{' bytes just outside A–Z and a–z, and 0xC1 and 0xE1, which
  // differ from 'A' and 'a' only in the high bit, so a fold that touched more than A–Z would show.
  const char alphabet[] = {'a', 'A', 'b', 'B', '@', '`', '[', '{', '\x80', '\xC1', '\xE1', 'z', 'Z'};
  // The reference folds only A–Z in the haystack, trying each position in turn, and gives the
  // first match or npos.
  auto plain = [](std::string_view hay, std::string_view needle, bool fold) {
    for (std::size_t i = 0; i + needle.size() <= hay.size(); ++i) {
      bool ok = true;
      for (std::size_t k = 0; ok && k < needle.size(); ++k) {
        char c = hay[i + k];
        if (fold && c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        ok = c == needle[k];
      }
      if (ok) return i;
    }
    return std::string_view::npos;
  };
  for (int round = 0; round < 20000; ++round) {
    std::string hay(rng() % 300, ' '), needle(1 + rng() % 5, ' ');
    // Five in six haystack bytes come from a, A, b and B, so matches are common; the rest come
    // from the whole alphabet.
    for (char& c : hay) c = alphabet[rng() % 6 == 0 ? rng() % std::size(alphabet) : rng() % 4];
    for (char& c : needle) c = alphabet[rng() % std::size(alphabet)];
    bool fold = rng() % 2 == 0;
    // With folding on, the needle is lower-cased first, as find_bytes takes it.
    if (fold) needle = text::to_lower_ascii(needle);
    ASSERT_EQ(find_bytes(hay, needle, fold), plain(hay, needle, fold))
        << hay << " / " << needle << " " << fold;
  }
}

TEST(SearchMatcher, PrefilterKinds) {
  // An ASCII needle gets an ASCII-folding byte prefilter, a kanji one an exact search, and a
  // needle holding é a search over alternatives.
  EXPECT_EQ(NeedleMatcher("needle").prefilter(), NeedleMatcher::Prefilter::ascii_fold);
  EXPECT_EQ(NeedleMatcher("検索").prefilter(), NeedleMatcher::Prefilter::exact);
  EXPECT_EQ(NeedleMatcher("2024年").prefilter_piece(), "2024年");
  EXPECT_EQ(NeedleMatcher("é").prefilter(), NeedleMatcher::Prefilter::alternatives);
  // lower_case_sources lists the character and each character that lower-cases to it: é and É;
  // final sigma and capital sigma; k, K and the Kelvin sign.
  EXPECT_EQ(lower_case_sources(U'é'), (std::vector<char32_t>{U'é', U'É'}));
  EXPECT_EQ(lower_case_sources(0x03C2), (std::vector<char32_t>{0x03C2, 0x03A3}));
  EXPECT_EQ(lower_case_sources(U'k'), (std::vector<char32_t>{U'k', U'K', 0x212A}));
  // The é splits the needle; the piece kept for the prefilter is " au lait", not "caf".
  EXPECT_EQ(NeedleMatcher("café au lait").prefilter_piece(), " au lait");
  // The byte test rules files out in each encoding.
  NeedleMatcher ascii("needle"), kanji("検索");
  EXPECT_FALSE(ascii.may_match_bytes("no match here"));
  EXPECT_TRUE(ascii.may_match_bytes("a NeEdLe in it"));
  // The UTF-16 LE text "ne" holds no needle, while the big-endian "NEEDLE" passes with its case
  // folded.
  EXPECT_FALSE(ascii.may_match_bytes("\xFF\xFEn\0e\0"));
  EXPECT_TRUE(ascii.may_match_bytes(std::string("\xFE\xFF\0N\0E\0E\0D\0L\0E", 14)));
  // 検索 stored as Shift_JIS passes; 検査 in UTF-8 differs in its second character and is ruled out.
  EXPECT_TRUE(kanji.may_match_bytes("\x8C\x9F\x8D\xF5"));  // Shift_JIS
  EXPECT_TRUE(kanji.may_match_bytes("x検索"));
  EXPECT_FALSE(kanji.may_match_bytes("x検査"));
  // The Kelvin sign's UTF-8 bytes pass for k, since it lower-cases to k.
  EXPECT_TRUE(NeedleMatcher("k").may_match_bytes("\u212A"));
  NeedleMatcher sigma("σα");
  EXPECT_FALSE(sigma.may_match_bytes("x"));
  EXPECT_TRUE(sigma.may_match_bytes("xΣx"));
  EXPECT_TRUE(sigma.may_match_bytes("\x83\xD0\x83\x9F"));  // Shift_JIS σ Α
  // Here 83 83 is one character and D0 a stray byte, so σ's two bytes straddling a character
  // boundary do not count.
  EXPECT_FALSE(sigma.may_match_bytes("\x83\x83\xD0"));     // σ's bytes, not where a character starts
  // A needle with a line feed never matches a line.
  std::vector<LineHit> out;
  // The line feed splits the text into "a" and "b", so no line can hold the needle.
  NeedleMatcher("a\nb").scan("a\nb", out, 10);
  EXPECT_TRUE(out.empty());
}

}  // namespace
}  // namespace velnor::host
