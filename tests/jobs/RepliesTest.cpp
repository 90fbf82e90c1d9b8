#include "jobs/Replies.h"

#include <gtest/gtest.h>

namespace tarvio {
namespace {

// Reply texts of the variable data structure from address 7: ID 31000101
// and, after it moved there, ID 42000205; one with a short header (CI 7A),
// which carries no ID.
const QString kFirst =
    "6815156808077201010031244001075500000004134000030027"
    "16";
const QString kSecond =
    "6815156808077205020042244001075600000004134000030031"
    "16";
const QString kShort = "680D0D68080B7A5700000004134000000000AB16";

TEST(Replies, FindsADevicesLastReplyByItsIdOrElseByItsAddress) {
  Replies replies;
  EXPECT_EQ(replies.Find("31000101", "7"), "");
  replies.Keep(kFirst);
  replies.Keep(kSecond);
  EXPECT_EQ(replies.Last(), kSecond);
  EXPECT_EQ(replies.Find("31000101", "7"), kFirst);
  EXPECT_EQ(replies.Find("42000205", ""), kSecond);
  // A row without an ID, or with one never heard: the address's last reply.
  EXPECT_EQ(replies.Find("", "007"), kSecond);
  EXPECT_EQ(replies.Find("99999999", "7"), kSecond);
  EXPECT_EQ(replies.Find("", "8"), "");
  replies.Keep(kShort);
  EXPECT_EQ(replies.Find("", "11"), kShort);
  EXPECT_EQ(replies.Find("00000057", "1"), "");
}

}  // namespace
}  // namespace tarvio
