#include "core/book/slot_editor.h"

#include "support/core_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>

namespace {

using testing_support::PrintTo;  // rows print as their names

using book::PWcollection;
using book::RecordBook;

using FakeView = testing_support::FakeSlotView;

// The five texts differ, so swapped fields fail a comparison, and the memo spans two lines. In
// filledTable the tag is the slot number, so a record in the wrong slot shows up too.
PWcollection entry(const std::string& tag) {
    return {tag + "-name", tag + "-login", tag + "-pw", tag + "-url", tag + "-memo\nline 2"};
}

RecordBook filledTable() {
    RecordBook t;
    for (int s = 1; s <= 30; ++s) {
        t[s] = entry(std::to_string(s));
    }
    return t;
}

TEST(RecordBook, ClearEmptiesEverySlot) {
    RecordBook t = filledTable();
    book::ClearPWtable(t);
    EXPECT_EQ(t, RecordBook{});
    for (int s = 1; s <= 30; ++s) {
        EXPECT_TRUE(t[s].empty());
    }
}

TEST(SlotEditor, StoreAndShowUseTheCurrentSlotOnly) {
    RecordBook t;
    FakeView v(t);
    v.requestPosition(4);
    v.shown = entry("typed");
    t.settle();
    book::storeSlot(v, t);
    EXPECT_EQ(t[4], entry("typed"));
    EXPECT_TRUE(t.modified());
    EXPECT_TRUE(v.asked.empty()) << "storing asks nothing";
    // Edit slot 4 without storing, go to 5 and back: the stored text comes back.
    v.shown.Name = "unsaved";
    v.requestPosition(5);
    EXPECT_TRUE(v.shown.empty());
    v.requestPosition(4);
    EXPECT_EQ(v.shown, entry("typed"));
    for (int s = 1; s <= 30; ++s) {
        EXPECT_EQ(t[s].empty(), s != 4);
    }
}

// A book as made, and one made new again, is settled empty: it is modified exactly while a
// slot holds something, as a settled book is modified while it differs from its settled slots.
TEST(SlotEditor, AnEmptyBookIsSettledWithoutBeingSettled) {
    RecordBook made;
    RecordBook renewed = filledTable();
    renewed.makeNew();
    for (RecordBook* t : {&made, &renewed}) {
        EXPECT_FALSE(t->modified());
        (*t)[30].Memo = "x";
        EXPECT_TRUE(t->modified());
        (*t)[30].Memo.clear();
        EXPECT_FALSE(t->modified()) << "empty again is as settled";
        (*t)[1].Name = "kept";
        t->settle();
        EXPECT_FALSE(t->modified());
        (*t)[1].Name.clear();
        EXPECT_TRUE(t->modified()) << "settled with a slot filled, the empty book differs";
    }
}

TEST(SlotEditor, StoringEmptyFieldsEmptiesTheSlot) {
    RecordBook t = filledTable();
    FakeView v(t);
    v.requestPosition(7);
    v.shown = {};
    t.settle();
    book::storeSlot(v, t);
    EXPECT_TRUE(t[7].empty());
    EXPECT_TRUE(t.modified());
}

struct DeleteCase {
    const char* name;
    bool answer;
    // Expected alike for the table slot, the shown fields and the pending change.
    bool deleted;
};

class DeleteSlot : public ::testing::TestWithParam<DeleteCase> {};

TEST_P(DeleteSlot, AsksOnceAndDeletesOnlyOnOk) {
    RecordBook t = filledTable();
    const RecordBook before = t;
    FakeView v(t);
    v.requestPosition(12);
    v.answers = {GetParam().answer};
    t.settle();
    book::deleteSlot(v, t);
    EXPECT_EQ(t.modified(), GetParam().deleted);
    ASSERT_EQ(v.asked.size(), 1u);
    EXPECT_EQ(v.asked[0], "データの削除|データを削除します。よろしいですか？");
    EXPECT_EQ(t[12].empty(), GetParam().deleted);
    EXPECT_EQ(v.shown.empty(), GetParam().deleted);
    EXPECT_EQ(v.pos, 12);
    for (int s = 1; s <= 30; ++s) {
        if (s != 12) {
            EXPECT_EQ(t[s], before[s]);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, DeleteSlot,
                         ::testing::Values(DeleteCase{"Ok", true, true},
                                           DeleteCase{"Cancel", false, false}),
                         testing_support::RowName());

TEST(SlotEditor, DeletingAnEmptySlotStillAsks) {
    RecordBook t;
    FakeView v(t);
    v.answers = {false};
    t.settle();
    book::deleteSlot(v, t);
    EXPECT_EQ(v.asked.size(), 1u);
}

struct ClearCase {
    const char* name;
    std::deque<bool> answers;
    // A refused first question ends the command: {false} gives one question, {true, false} gives
    // two.
    std::size_t questions;
    bool cleared;
};

class ClearAll : public ::testing::TestWithParam<ClearCase> {};

TEST_P(ClearAll, AsksTwiceAndClearsOnlyOnBothOks) {
    for (const int start : {1, 17, 30}) {
        RecordBook t = filledTable();
        FakeView v(t);
        v.requestPosition(start);
        v.shown.Name = "typed";
        v.answers = GetParam().answers;
        t.settle();
        book::clearAllSlots(v, t);
        EXPECT_EQ(t.modified(), GetParam().cleared);
        ASSERT_EQ(v.asked.size(), GetParam().questions);
        EXPECT_EQ(v.asked[0], "データのクリア|全てのデータをクリアします。よろしいですか？");
        if (v.asked.size() > 1) {
            EXPECT_EQ(v.asked[1], "データのクリア|本当によろしいですか？");
        }
        if (GetParam().cleared) {
            EXPECT_EQ(t, RecordBook{});
            EXPECT_EQ(v.pos, 1);
            EXPECT_TRUE(v.shown.empty());
        } else {
            EXPECT_EQ(t, filledTable());
            EXPECT_EQ(v.pos, start);
            EXPECT_EQ(v.shown.Name, "typed");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, ClearAll,
                         ::testing::Values(ClearCase{"OkOk", {true, true}, 2, true},
                                           ClearCase{"OkCancel", {true, false}, 2, false},
                                           ClearCase{"Cancel", {false}, 1, false}),
                         testing_support::RowName());

// A command that leaves the table as it was leaves nothing to save.
struct ChangeCase {
    const char* name;
    bool filled;  // the table before: every slot filled, or all empty
    void (*command)(FakeView&, RecordBook&);
    bool changes;
};

class BookModified : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(BookModified, OnlyWhenTheTableChanged) {
    RecordBook t = GetParam().filled ? filledTable() : RecordBook{};
    FakeView v(t);
    v.requestPosition(3);
    v.answers = {true, true};
    t.settle();
    GetParam().command(v, t);
    EXPECT_EQ(t.modified(), GetParam().changes);
    t.settle();
    EXPECT_FALSE(t.modified());
}

void storeTyped(FakeView& v, RecordBook& t) {
    v.shown = entry("typed");
    book::storeSlot(v, t);
}
void storeShown(FakeView& v, RecordBook& t) {
    book::storeSlot(v, t);
}
void deleteOne(FakeView& v, RecordBook& t) {
    book::deleteSlot(v, t);
}
void clearAll(FakeView& v, RecordBook& t) {
    book::clearAllSlots(v, t);
}

// The book is modified while it differs from what it was when settled, however it got there:
// a slot stored and stored back as it was, or a new book cleared, leaves nothing to save.
TEST(RecordBook, ModifiedWhileItDiffersFromWhenSettled) {
    RecordBook t;
    EXPECT_FALSE(t.modified()) << "a new book";
    t[3] = entry("a");
    EXPECT_TRUE(t.modified());
    t[3] = PWcollection{};
    EXPECT_FALSE(t.modified()) << "back as it was";
    t = filledTable();
    t.settle();
    t[30].Memo += "x";
    EXPECT_TRUE(t.modified());
    t[30].Memo.pop_back();
    EXPECT_FALSE(t.modified());
    // The same bytes split differently between two fields are another book.
    t[1].Name += t[1].Login.substr(0, 1);
    t[1].Login.erase(0, 1);
    EXPECT_TRUE(t.modified());
    t.makeNew();
    EXPECT_EQ(t, RecordBook{});
    EXPECT_FALSE(t.modified());
}

TEST(SlotEditor, FieldsDifferFromTheCurrentSlotOnlyWhenTheirTextsDo) {
    RecordBook t = filledTable();
    FakeView v(t);
    v.requestPosition(5);
    EXPECT_FALSE(book::fieldsDifferFromSlot(v, t));
    v.shown.PW += "!";
    EXPECT_TRUE(book::fieldsDifferFromSlot(v, t));
    v.shown.PW.pop_back();
    EXPECT_FALSE(book::fieldsDifferFromSlot(v, t)) << "typed and put back as it was";
    v.shown = entry("5");
    v.requestPosition(6);
    EXPECT_FALSE(book::fieldsDifferFromSlot(v, t)) << "the other slot is shown";
}

// Going to a slot shows it, also the one the selector stands at: typing in the fields gives
// way to what the slot holds.
TEST(SlotEditor, ShowingASlotAtTheSelectorsPlaceShowsItAgain) {
    RecordBook t = filledTable();
    FakeView v(t);
    v.shown.Name = "typed";
    book::showSlotAt(v, t, 1);
    EXPECT_EQ(v.shown, entry("1"));
    EXPECT_EQ(v.changes, 0);
    book::showSlotAt(v, t, 9);
    EXPECT_EQ(v.pos, 9);
    EXPECT_EQ(v.shown, entry("9"));
    EXPECT_EQ(v.changes, 1);
}

// A command that would put other texts into the fields asks first only when they hold typing
// that storing would keep, and goes ahead only on OK.
TEST(SlotEditor, ReplacingTypedFieldsAsksFirst) {
    RecordBook t = filledTable();
    FakeView v(t);
    v.requestPosition(5);
    EXPECT_TRUE(book::mayReplaceFields(v, t));
    EXPECT_TRUE(v.asked.empty()) << "nothing typed: no question";
    v.shown.Memo += "x";
    for (const bool ok : {false, true}) {
        v.asked.clear();
        v.answers = {ok};
        EXPECT_EQ(book::mayReplaceFields(v, t), ok);
        ASSERT_EQ(v.asked.size(), 1u);
        EXPECT_EQ(v.asked[0], std::string(book::kDiscardTitle) + "|" + book::kDiscardQuestion);
    }
    EXPECT_EQ(t[5], entry("5")) << "the question stores nothing";
}

INSTANTIATE_TEST_SUITE_P(
    Commands, BookModified,
    ::testing::Values(ChangeCase{"StoreOfNewText", true, storeTyped, true},
                      ChangeCase{"StoreIntoAnEmptySlot", false, storeTyped, true},
                      ChangeCase{"StoreOfTheShownSlot", true, storeShown, false},
                      ChangeCase{"DeleteOfAFilledSlot", true, deleteOne, true},
                      ChangeCase{"DeleteOfAnEmptySlot", false, deleteOne, false},
                      ChangeCase{"ClearOfAFilledBook", true, clearAll, true},
                      ChangeCase{"ClearOfAnEmptyBook", false, clearAll, false}),
    testing_support::RowName());

}  // namespace
