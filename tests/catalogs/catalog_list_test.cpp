#include <gtest/gtest.h>

#include "economy/catalogs/cosmetic_catalogs.h"
#include "economy/catalogs/form_catalogs.h"

namespace kop::economy {
namespace {

// Codes are expected to be unique, but the look-ups must still answer predictably when a list
// repeats one: first match, last match, every match, in list order.
CatalogList<ChatDetails> chats() {
  auto chat = [](std::string code, std::string text) {
    ChatDetails d;
    d.name = std::move(code);
    d.fullText = std::move(text);
    return d;
  };
  return CatalogList<ChatDetails>({chat("PQC01", "a"), chat("PQC02", "b"), chat("PQC01", "c"), chat("pqc03", "d")});
}

TEST(CatalogList, LooksUpByCodeExactlyWithFirstLastAndEveryMatch) {
  auto list = chats();
  EXPECT_EQ(list.indexOf("PQC01"), 0u);
  EXPECT_EQ(list.find("PQC01")->fullText, "a");
  EXPECT_EQ(list.findLast("PQC01")->fullText, "c");
  auto all = list.findAll("PQC01");
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0]->fullText, "a");
  EXPECT_EQ(all[1]->fullText, "c");

  EXPECT_EQ(list.find("pqc01"), nullptr);  // case-sensitive
  EXPECT_EQ(list.find("PQC03"), nullptr);
  EXPECT_EQ(list.find("PQC0"), nullptr);  // no prefix matches
  EXPECT_EQ(list.findLast("missing"), nullptr);
  EXPECT_TRUE(list.findAll("missing").empty());
  EXPECT_FALSE(list.indexOf("").has_value());
}

TEST(CatalogList, PositionOutsideTheListYieldsNothing) {
  auto list = chats();
  EXPECT_EQ(list.at(3)->fullText, "d");
  EXPECT_EQ(list.at(4), nullptr);
  EXPECT_EQ(list.at(-1), nullptr);
  EXPECT_EQ(CatalogList<dayCount>().at(0), nullptr);
}

TEST(CatalogList, UpperCodeOnlyRaisesAsciiLetters) {
  EXPECT_EQ(upperCode("pqc03"), "PQC03");
  EXPECT_EQ(chats().find(upperCode("pqc02"))->fullText, "b");
  EXPECT_EQ(upperCode("a-b_9z"), "A-B_9Z");
}

}  // namespace
}  // namespace kop::economy
