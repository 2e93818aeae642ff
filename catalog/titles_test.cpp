/*
 * Feeds "__TITLES" replies through FakeDriver and checks the title list RefreshTitles builds.
 * Refresh expects 0 and returns the list from its head, newest title first. The tests cover
 * ParseTitleLine's attribute walk, the field each name reaches, the split between title and status
 * lines, the kMaxTitles cut, and the freeing of a record whose list node cannot be made.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "state/reader_state.h"
#include "catalog/titles.h"
#include "testing/fake_driver.h"
#include "testing/test_support.h"

namespace pagora {
namespace {

class TitlesTest : public ::testing::Test {
 protected:
  std::vector<const TitleRecord*> Refresh(const std::string& reply) {
    fake.SetReply("__TITLES", reply);
    EXPECT_EQ(RefreshTitles(*state), 0);
    std::vector<const TitleRecord*> out;
    for (EntryNode* n = state->title_list.head; n != nullptr; n = n->next) {
      out.push_back(static_cast<const TitleRecord*>(n->item));
    }
    return out;
  }
  FakeDriver fake;
  StatePtr state = MakeState();
};

// Each line forms a reply of its own. A name starts after a '=' followed by a quote; the value
// before it must end at a single blank and in a quote, or the walk stops. With two blanks title's
// value ends in a blank, with none no blank is found, and size=12's unquoted '=' stretches title's
// value to the blank before author, so title is lost in all three.
TEST_F(TitlesTest, AttributeWalkStopsWhereTheLineGoesWrong) {
  struct Case {
    const char* label;
    std::string line;
    std::string title, author, url;
    std::int32_t size;
    bool anno;
  } cases[] = {
      {"usual",
       "T1=title=\"Sample Book\" author=\"Jane Doe\" filename=\"\\book\\sample.rb\" "
       "size=\"182344\" ANNO=\"no\"",
       "Sample Book", "Jane Doe", "", 182344, false},
      {"equals before first name", "T==title=\"A\"", "A", "", "", 0, false},
      {"every field empty", "T1==", "", "", "", 0, false},
      {"unrecognised only", "T1=genre=\"x\" shelf=\"y\"", "", "", "", 0, false},
      {"names in any case", "T1=TITLE=\"A\" Author=\"B\"", "A", "B", "", 0, false},
      {"unknown passed over", "T1=genre=\"x\" title=\"A\"", "A", "", "", 0, false},
      {"later value wins", "T1=title=\"A\" author=\"\" title=\"D\"", "D", "", "", 0, false},
      {"empty keeps earlier", "T1=title=\"A\" title=\"\"", "A", "", "", 0, false},
      {"equals inside value", "T1=title=\"Sample Book\" url=\"x?a=b\"", "Sample Book", "",
       "x?a=b", 0, false},
      {"two blanks", "T1=title=\"A\"  author=\"B\"", "", "", "", 0, false},
      {"no blank", "T1=title=\"A\"author=\"B\"", "", "", "", 0, false},
      {"unquoted first", "T1=size=12 title=\"A\"", "", "", "", 0, false},
      {"unquoted spoils the one before", "T1=title=\"A\" size=12 author=\"B\"", "", "", "", 0,
       false},
      {"closing quote missing", "T1=title=\"A\" author=\"B", "A", "", "", 0, false},
      {"unquoted keeps its quote", "T1=title=A\"", "A\"", "", "", 0, false},
      {"lone quote is empty", "T1=title=\"", "", "", "", 0, false},
      {"carriage return loses the last", "T1=title=\"A\" author=\"B\"\r", "A", "", "", 0, false},
      {"anno no", "T1=ANNO=\"no\"", "", "", "", 0, false},
      {"anno n", "T1=ANNO=\"n\"", "", "", "", 0, false},
      {"anno No", "T1=ANNO=\"No\"", "", "", "", 0, true},
      {"anno yes", "T1=anno=\"yes\"", "", "", "", 0, true},
      {"anno x", "T1=ANNO=\"x\"", "", "", "", 0, true},
      {"anno empty", "T1=ANNO=\"\"", "", "", "", 0, false},
      {"size abc", "T1=size=\"abc\"", "", "", "", 0, false},
      {"size -1", "T1=size=\"-1\"", "", "", "", -1, false},
      {"size 12kB", "T1=size=\"12kB\"", "", "", "", 12, false},
      {"size saturates", "T1=size=\"3000000000\"", "", "", "", INT32_MAX, false},
      {"long title keeps 127", "T1=title=\"" + std::string(300, 't') + "\"",
       std::string(127, 't'), "", "", 0, false},
  };
  for (const Case& c : cases) {
    auto titles = Refresh(c.line);
    ASSERT_EQ(titles.size(), 1u) << c.label;
    const TitleRecord& t = *titles[0];
    EXPECT_EQ(t.title, c.title) << c.label;
    EXPECT_EQ(t.author, c.author) << c.label;
    EXPECT_EQ(t.url, c.url) << c.label;
    EXPECT_EQ(t.size, c.size) << c.label;
    EXPECT_EQ(t.anno, c.anno) << c.label;
    // ParseTitleLine zeroes the whole record first, so link stays null.
    EXPECT_EQ(t.link, nullptr) << c.label;
  }
}

// Every name in StoreAttribute's table appears once, so each field is checked against its own
// value.
TEST_F(TitlesTest, EveryAttributeReachesItsField) {
  auto titles = Refresh(
      "T9=title=\"T\" filename=\"\\SM\\book\\tides.rb\" publisher=\"P\" author=\"A\" "
      "isbn=\"0-00\" url=\"http://x\" username=\"me\" size=\"20480\" ANNO=\"yes\"");
  ASSERT_EQ(titles.size(), 1u);
  const TitleRecord& t = *titles[0];
  EXPECT_STREQ(t.filename, "\\SM\\book\\tides.rb");
  EXPECT_STREQ(t.publisher, "P");
  EXPECT_STREQ(t.isbn, "0-00");
  EXPECT_STREQ(t.url, "http://x");
  EXPECT_STREQ(t.username, "me");
  EXPECT_EQ(t.size, 20480);
  EXPECT_TRUE(t.anno);
}

TEST_F(TitlesTest, ReplyBecomesListNewestFirst) {
  auto titles = Refresh(
      "TITLECOUNT=\"3\"\r\nT1=title=\"A\"\r\nno equals here\nTITLE=\"X\"\nT2=title=\"B\" x=\"1\"\n"
      "T3=title=\"C\" x=\"1\"\nT3=title=\"C\" x=\"1\"");
  // TITLECOUNT and TITLE have a single '=' and go to the status values instead of the list; the
  // line without '=' is passed over.
  ASSERT_EQ(titles.size(), 4u) << "a single '=' line is a key/value line, not a title";
  EXPECT_STREQ(titles[0]->title, "C");
  EXPECT_STREQ(titles[1]->title, "C") << "identical lines give two records";
  EXPECT_STREQ(titles[2]->title, "B");
  EXPECT_STREQ(titles[3]->title, "") << "T1 ended in \\r and lost its only attribute";
  EXPECT_EQ(state->title_count, 3);

  EXPECT_TRUE(Refresh("no title here\n").empty());
  // Subtracting one drops the array's own terminator, leaving the embedded NUL, which ends the
  // text after T1.
  const char with_nul[] = "T1=title=\"A\" x=\"\"\n\0T2=title=\"B\" x=\"\"";
  EXPECT_EQ(Refresh(std::string(with_nul, sizeof with_nul - 1)).size(), 1u) << "a NUL ends the reply";
  // An empty reply is a failed query, and the list was cleared before the query.
  fake.SetReply("__TITLES", "");
  EXPECT_EQ(RefreshTitles(*state), -1);
  EXPECT_EQ(state->title_list.head, nullptr);
}

// The first title, kMaxTitles - 2 "==" lines (two '=' each, so empty title records) and "kept"
// make kMaxTitles titles; the callback then returns false.
TEST_F(TitlesTest, ReplyIsCutAfterTheLastTitleKept) {
  // Tiny title lines past kMaxTitles: the reply is cut after the last title
  // kept, its key/value lines too, and says nothing of what was cut.
  std::string reply = "TITLECOUNT=\"3\"\nT=title=\"first\" x=\"\"\n";
  for (std::size_t i = 2; i < kMaxTitles; ++i) reply += "==\n";
  reply += "T=title=\"kept\" x=\"\"\nT=title=\"cut\" x=\"\"\nTITLECOUNT=\"7\"\n";
  const auto titles = Refresh(reply);
  ASSERT_EQ(titles.size(), kMaxTitles);
  EXPECT_STREQ(titles.front()->title, "kept");
  EXPECT_STREQ(titles.back()->title, "first");
  EXPECT_EQ(state->title_count, 3) << "a key line after the cut";
  Reset(*state);
  EXPECT_EQ(fake.live_allocations(), 0u);
}

TEST_F(TitlesTest, RecordTheListCannotTakeIsFreed) {
  fake.SetReply("__TITLES", "T1=title=\"A\" x=\"1\"\nT2=title=\"B\" x=\"1\"\n");
  fake.FailAllocation(fake.allocations() + 2);  // the first title's node
  // ListAddFresh fails, so RefreshTitles frees the first record and goes on; the refresh still
  // returns 0.
  ASSERT_EQ(RefreshTitles(*state), 0);
  ASSERT_NE(state->title_list.head, nullptr);
  EXPECT_STREQ(static_cast<TitleRecord*>(state->title_list.head->item)->title, "B");
  EXPECT_EQ(state->title_list.head->next, nullptr);
  Reset(*state);
  EXPECT_EQ(fake.live_allocations(), 0u);
}

}  // namespace
}  // namespace pagora
