// The page's page-setup message for the next print in the window.
#include <gtest/gtest.h>

#include "framework/gtk/print_rules.hpp"

namespace velnor::fw::gtk {
namespace {

TEST(PageSetupMessage, TheLayoutsSetupsAreRead) {
  auto setup = parse_page_setup("A4 portrait 12 12 12 12");
  ASSERT_TRUE(setup);
  EXPECT_EQ(setup->paper, "iso_a4");
  EXPECT_FALSE(setup->landscape);
  EXPECT_EQ(setup->margins_mm, (std::array<double, 4>{12, 12, 12, 12}));

  setup = parse_page_setup("A4 landscape 18 10.5 0 99.5");
  ASSERT_TRUE(setup);
  EXPECT_TRUE(setup->landscape);
  EXPECT_EQ(setup->margins_mm, (std::array<double, 4>{18, 10.5, 0, 99.5}));
}

TEST(PageSetupMessage, AnythingElseIsRefused) {
  for (const char* text : {
           "",
           "A4",
           "A4 portrait 12 12 12",         // a margin missing
           "A4 portrait 12 12 12 12 12",   // one too many
           "Letter portrait 12 12 12 12",  // not a paper of the layouts
           "a4 portrait 12 12 12 12",
           "A4 upright 12 12 12 12",
           "A4 portrait 12 12 12 -1",
           "A4 portrait 12 12 12 100.5",  // nothing left to print on
           "A4 portrait 12 12 12 nan",
           "A4 portrait 12 12 12 inf",
           "A4 portrait 12 12 12 12mm",
           "A4 portrait 12 12 12 0x10",
           "A4\tportrait 12 12 12 12",
       }) {
    EXPECT_FALSE(parse_page_setup(text)) << '"' << text << '"';
  }
}

}  // namespace
}  // namespace velnor::fw::gtk
