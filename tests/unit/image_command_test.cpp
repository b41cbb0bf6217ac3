// Finding, checking and reading a picture that a document refers to.
#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>

#include "host/commands.hpp"
#include "tests/unit/lib/error_text.hpp"

namespace velnor::host {
namespace {

namespace fs = std::filesystem;
using std::nullopt;
using opt = std::optional<std::string>;

const char* kEmpty = "画像パスが空です。";
const char* kNotFound = "画像ファイルが見つかりません。";
const char* kUnsupported = "対応していない画像形式です。";
const char* kTooBig = "画像ファイルが大きすぎます。";
const char* kNoSuchFile = "No such file or directory (os error 2)";

// A tree of pictures whose contents name their own place, and a working
// directory inside it for the test's duration.
class ImageCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "velnor-image-XXXXXX").string();
    root_ = fs::canonical(::mkdtemp(tmpl.data()));
    for (const char* d : {"docs/images", "pics", "work", "work/pics", "dir.png"})
      fs::create_directories(root_ / d);
    for (const char* f : {"docs/images/pic.png", "docs/pic.png", "pic.png",
                          "pics/p.png",          "work/p.png",   "work/pics/p.png",
                          "docs/p.PNG",          "docs/p.Jpeg",  "docs/P.WEBP",
                          "docs/p.tif",          "docs/p",       "docs/.png",
                          "docs/a.b.png",        "docs/pic.dat", "docs/my%20pic.png",
                          "docs/x.gif",          "docs/x.bmp",   "docs/x.svg",
                          "docs/x.jpg",          "docs/p.\xff"})
      put(f, f);
    fs::create_symlink(root_ / "docs/pic.dat", root_ / "docs/linked.png");
    fs::create_symlink(root_ / "docs/pic.png", root_ / "docs/linked");
    back_ = fs::current_path();
    fs::current_path(root_ / "work");
  }
  void TearDown() override {
    fs::current_path(back_);
    fs::remove_all(root_);
  }
  void put(const std::string& rel, std::string_view content) {
    std::ofstream(root_ / rel, std::ios::binary) << content;
  }
  std::string at(const std::string& rel) const { return (root_ / rel).string(); }

  // The content read, or the error text.
  std::string read(opt document, opt folder, const std::string& image) {
    auto r = read_image_file(document, folder, image);
    if (!r) return error_text(r.error());
    return std::string(r->bytes.begin(), r->bytes.end());
  }

  fs::path root_, back_;
};

TEST_F(ImageCommand, WhiteSpaceIsTrimmedAndAnEmptyPathRefused) {
  const opt doc = at("docs/a.md");
  for (const std::string& blank : {std::string(""), std::string("   "), std::string("\t\n "),
                                   std::string("　　"), std::string("\u00a0\u2003")})
    EXPECT_EQ(read(doc, nullopt, blank), kEmpty) << blank;
  EXPECT_EQ(read(doc, nullopt, std::string("pic.png\0x", 9)), kEmpty);
  EXPECT_EQ(read(doc, nullopt, " \t　pic.png　\n"), "docs/pic.png");
}

TEST_F(ImageCommand, RelativeSourcesResolveUnderTheDocumentsFolder) {
  const opt doc = at("docs/a.md");
  EXPECT_EQ(read(doc, at("pics"), "images/pic.png"), "docs/images/pic.png");
  EXPECT_EQ(read(doc, nullopt, "../pic.png"), "pic.png");
  EXPECT_EQ(read(doc, nullopt, "./pic.png"), "docs/pic.png");
  EXPECT_EQ(read(doc, nullopt, "images/../../pics/p.png"), "pics/p.png");
  // an absolute source wins over both folders
  EXPECT_EQ(read(doc, at("work"), at("pics/p.png")), "pics/p.png");
  EXPECT_EQ(read(nullopt, nullopt, at("pics/p.png")), "pics/p.png");
}

TEST_F(ImageCommand, BaseFolderFallbacks) {
  // no document file: the current folder, then the working directory
  EXPECT_EQ(read(std::string(""), at("pics"), "p.png"), "pics/p.png");
  EXPECT_EQ(read(nullopt, at("pics"), "p.png"), "pics/p.png");
  EXPECT_EQ(read(nullopt, nullopt, "p.png"), "work/p.png");
  EXPECT_EQ(read(std::string(""), nullopt, "p.png"), "work/p.png");
  // a document whose folder is gone goes to the working directory, not to the current folder
  EXPECT_EQ(read(at("gone/a.md"), at("pics"), "p.png"), "work/p.png");
  // a bare document name has the empty parent, which is never a folder
  EXPECT_EQ(read(std::string("a.md"), at("pics"), "p.png"), "work/p.png");
  // a current folder that is not a folder falls back as well
  EXPECT_EQ(read(nullopt, at("pics/p.png"), "p.png"), "work/p.png");
  // a relative current folder is taken from the working directory
  EXPECT_EQ(read(nullopt, std::string("pics"), "p.png"), "work/pics/p.png");
  // the root has no parent: the current folder is used
  EXPECT_EQ(read(std::string("/"), at("pics"), "p.png"), "pics/p.png");
}

TEST_F(ImageCommand, ExtensionTableAndMediaTypes) {
  const opt doc = at("docs/a.md");
  struct Case {
    const char* file;
    const char* mime;  // nullptr: refused as unsupported
  } cases[] = {{"p.PNG", "image/png"},     {"p.Jpeg", "image/jpeg"}, {"P.WEBP", "image/webp"},
               {"a.b.png", "image/png"},   {"x.gif", "image/gif"},   {"x.bmp", "image/bmp"},
               {"x.svg", "image/svg+xml"}, {"x.jpg", "image/jpeg"},  {"pic.png", "image/png"},
               {"p.tif", nullptr},         {"p", nullptr},           {".png", nullptr},
               {"p.\xff", nullptr},        {"linked.png", nullptr},  {"linked", "image/png"}};
  for (const auto& c : cases) {
    auto r = read_image_file(doc, nullopt, c.file);
    if (c.mime) {
      ASSERT_TRUE(r) << c.file << ": " << r.error();
      EXPECT_EQ(r->mime, c.mime) << c.file;
    } else {
      ASSERT_FALSE(r) << c.file;
      EXPECT_EQ(r.error(), kUnsupported) << c.file;
    }
  }
}

TEST_F(ImageCommand, WhatIsNotARegularFileOrIsMissing) {
  const opt doc = at("docs/a.md");
  EXPECT_EQ(read(doc, nullopt, "../dir.png"), kNotFound);
  EXPECT_EQ(read(doc, nullopt, "missing.png"), kNoSuchFile);
  EXPECT_EQ(read(doc, nullopt, "pic.png/x.png"), "Not a directory (os error 20)");
  // the source is a path only: no percent decoding, no query removal
  EXPECT_EQ(read(doc, nullopt, "my%20pic.png"), "docs/my%20pic.png");
  EXPECT_EQ(read(doc, nullopt, "pic.png?v=1"), kNoSuchFile);
  EXPECT_EQ(read(doc, nullopt, "~/pic.png"), kNoSuchFile);
}

TEST_F(ImageCommand, SizeLimitIsInclusive) {
  for (const auto& [name, size] : {std::pair{"limit.png", 20'971'520}, std::pair{"over.png", 20'971'521}}) {
    std::ofstream(at(std::string("docs/") + name)).close();
    fs::resize_file(at(std::string("docs/") + name), size);
  }
  auto ok = read_image_file(at("docs/a.md"), nullopt, "limit.png");
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ(ok->bytes.size(), 20'971'520u);
  EXPECT_EQ(read(at("docs/a.md"), nullopt, "over.png"), kTooBig);
}

}  // namespace
}  // namespace velnor::host
