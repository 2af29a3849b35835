/*
 * Tests CKCommandManager, which keeps named channels of CommandRecord values, each with a name, a
 * param and a delay. Producers add records with PostCommand, consumers read a channel's list with
 * GetCommands, and Update, run once per frame, ages and removes records. A table pins what a
 * consumer sees depending on whether it runs before or after the producer in a frame. Other tests
 * cover expiry order, channels that exist but are empty, case-sensitive channel names, and list
 * pointers and records that stay readable while a scan posts more records.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/KCommandManager.h"

namespace {

// The result is false both for a channel that was never posted to and for one that lacks the name.
bool Sees(CKCommandManager& m, const std::string& channel, const std::string& name) {
    auto* list = m.GetCommands(channel);
    if (!list) return false;
    for (size_t i = 0; i < list->size(); ++i)
        if ((*list)[i].name == name) return true;
    return false;
}

struct DelayCase {
    int delay;
    // What a consumer running before / after the producer sees in the
    // posting frame (0), the next (1) and the one after (2).
    bool before[3];
    bool after[3];
};

class CommandDelays : public ::testing::TestWithParam<DelayCase> {};

TEST_P(CommandDelays, ConsumersBeforeAndAfterTheProducer) {
    const DelayCase& c = GetParam();
    CKCommandManager m;
    // A frame checks before the post, posts (in frame 0 only), checks after the post, and then
    // calls Update to end the frame.
    for (int frame = 0; frame < 3; ++frame) {
        bool before = Sees(m, "ch", "x");
        if (frame == 0) m.PostCommand("ch", "x", "p", c.delay);
        bool after = Sees(m, "ch", "x");
        EXPECT_EQ(before, c.before[frame]) << "delay " << c.delay << " frame " << frame;
        EXPECT_EQ(after, c.after[frame]) << "delay " << c.delay << " frame " << frame;
        m.Update();
    }
}

// With delay 1 the record is seen right after posting, survives one Update and is still seen on
// both sides in frame 1, then is gone by frame 2. A delay of -3 behaves like 0.
INSTANTIATE_TEST_SUITE_P(Table, CommandDelays,
                         ::testing::Values(DelayCase{0, {false, false, false}, {true, false, false}},
                                           DelayCase{1, {false, true, false}, {true, true, false}},
                                           DelayCase{2, {false, true, true}, {true, true, true}},
                                           DelayCase{-3, {false, false, false}, {true, false, false}}),
                         [](const ::testing::TestParamInfo<DelayCase>& info) {
                             // Test names can't hold a minus sign, so a negative delay is spelled
                             // "delay_minus3".
                             int d = info.param.delay;
                             return d < 0 ? "delay_minus" + std::to_string(-d)
                                          : "delay_" + std::to_string(d);
                         });

TEST(CommandManager, NeverPostedIsNullExpiredIsEmpty) {
    CKCommandManager m;
    EXPECT_EQ(m.GetCommands("exit"), nullptr);
    m.PostCommand("exit", "", "", 0);
    ASSERT_NE(m.GetCommands("exit"), nullptr);
    m.Update();
    auto* list = m.GetCommands("exit");
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->empty());
    EXPECT_EQ(m.GetCommands("Exit"), nullptr);  // channel names are case-sensitive
}

TEST(CommandManager, AdjacentExpiredRecordsLeaveSurvivorsInOrder) {
    CKCommandManager m;
    // One Update removes the records with delay 0 and -1 and lowers the rest by one. Records 1, 4
    // and 7 remain with delays 1, 0 and 2, in posting order. The expired runs 2–3 and 5–6 are
    // removed whole, with no survivor skipped.
    const int delays[] = {0, 2, 0, 0, 1, -1, 0, 3};
    for (int i = 0; i < 8; ++i) m.PostCommand("c", std::to_string(i), "", delays[i]);
    m.Update();
    auto* list = m.GetCommands("c");
    ASSERT_EQ(list->size(), 3u);
    EXPECT_EQ((*list)[0].name, "1");
    EXPECT_EQ((*list)[0].delay, 1);
    EXPECT_EQ((*list)[1].name, "4");
    EXPECT_EQ((*list)[1].delay, 0);
    EXPECT_EQ((*list)[2].name, "7");
    EXPECT_EQ((*list)[2].delay, 2);
}

TEST(CommandManager, LastPostedValueWinsForAnOrderedScan) {
    CKCommandManager m;
    m.PostCommand("mouse", "move", "1,2", 0);
    m.PostCommand("mouse", "move", "3,4", 0);
    std::string last;
    // Records keep their posting order, so a scan that keeps the last value gets the newest post.
    for (const CommandRecord& r : *m.GetCommands("mouse")) last = r.param;
    EXPECT_EQ(last, "3,4");
}

// A consumer posting to the channel it scans: the index scan sees its own
// posts, and a reference taken before a post stays readable (run under
// ASan to catch a read of freed storage).
TEST(CommandManager, PostingWhileScanningTheSameChannelIsSafe) {
    CKCommandManager m;
    m.PostCommand("window", "mouse_up", "start", 0);
    auto* list = m.GetCommands("window");
    size_t seen = 0;
    // list->size() is read again on each pass, so the records this loop posts extend the scan.
    for (size_t i = 0; i < list->size(); ++i) {
        const CommandRecord& rec = (*list)[i];
        ++seen;
        // Posting stops once 200 records have been seen, leaving 1 + 3 × 199 = 598 records, so the
        // loop ends.
        if (seen < 200) {
            // Enough posts to force the storage to grow several times.
            for (int k = 0; k < 3; ++k) m.PostCommand("window", rec.name, rec.param, 0);
        }
        EXPECT_EQ(rec.name, "mouse_up");
        EXPECT_EQ(rec.param, "start");
    }
    EXPECT_EQ(seen, list->size());
    EXPECT_GT(seen, 200u);
    EXPECT_EQ(m.GetCommands("window"), list);  // the list object never moves

    // A range-for scan sees the records that existed when it began.
    size_t before = list->size();
    size_t ranged = 0;
    for (const CommandRecord& rec : *list) {
        ++ranged;
        // These posts use delay 1 so that they outlive the Update below. Every earlier post had
        // delay 0, so the list afterwards holds just these 3.
        if (ranged <= 3) m.PostCommand("window", rec.name, "again", 1);
        if (ranged > before) break;
    }
    EXPECT_EQ(ranged, before);
    m.Update();
    EXPECT_EQ(list->size(), 3u);
}

TEST(CommandManager, PostingToOtherChannelsKeepsTheListPointer) {
    CKCommandManager m;
    m.PostCommand("b", "x", "", 0);
    auto* b = m.GetCommands("b");
    // 100 new channels don't move the list for "b" or change its records.
    for (int i = 0; i < 100; ++i) m.PostCommand("ch" + std::to_string(i), "y", "", 0);
    EXPECT_EQ(m.GetCommands("b"), b);
    EXPECT_EQ((*b)[0].name, "x");
}

TEST(CommandManager, RepostingARecordOfTheSameListCopiesItFirst) {
    CKCommandManager m;
    for (int i = 0; i < 8; ++i) m.PostCommand("c", "name" + std::to_string(i), "param", 0);
    auto* list = m.GetCommands("c");
    // The list is full, so the next post reallocates. The name and param passed here are
    // references into that storage, and the last record reading "name0" shows they were copied
    // before the growth.
    ASSERT_EQ(list->size(), list->capacity());  // the next post grows the storage
    m.PostCommand("c", (*list)[0].name, (*list)[0].param, 0);
    EXPECT_EQ(list->back().name, "name0");
    EXPECT_EQ(list->back().param, "param");
}

}  // namespace
