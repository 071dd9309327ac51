#include "core/book/open_book.h"

#include "core/failure.h"
#include "core/records/record_file.h"
#include "support/core_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>

namespace {

using testing_support::PrintTo;  // rows print as their names

using book::PWcollection;
using book::RecordBook;

using testing_support::FakeOpenBook;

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

// The slots as a record file holds them: settled.
RecordBook settled(RecordBook t) {
    t.settle();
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
    FakeOpenBook f(settled({}));
    auto& v = f.view;
    const RecordBook& t = f.book.table();
    v.requestPosition(4);
    v.shown = entry("typed");
    f.book.store();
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
    FakeOpenBook f(settled(filledTable()));
    auto& v = f.view;
    const RecordBook& t = f.book.table();
    v.requestPosition(7);
    v.shown = {};
    f.book.store();
    EXPECT_TRUE(t[7].empty());
    EXPECT_TRUE(t.modified());
}

struct DeleteCase {
    const char* name;
    bool answer;
    bool deleted;
};

class DeleteSlot : public ::testing::TestWithParam<DeleteCase> {};

TEST_P(DeleteSlot, AsksOnceAndDeletesOnlyOnOk) {
    const RecordBook before = filledTable();
    FakeOpenBook f(settled(before));
    auto& v = f.view;
    const RecordBook& t = f.book.table();
    v.requestPosition(12);
    v.answers = {GetParam().answer};
    f.book.deleteSlot();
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
    FakeOpenBook f(settled({}));
    f.view.answers = {false};
    f.book.deleteSlot();
    EXPECT_EQ(f.view.asked.size(), 1u);
}

struct ClearCase {
    const char* name;
    std::deque<bool> answers;
    std::size_t questions;
    bool cleared;
};

class ClearAll : public ::testing::TestWithParam<ClearCase> {};

TEST_P(ClearAll, AsksTwiceAndClearsOnlyOnBothOks) {
    for (const int start : {1, 17, 30}) {
        FakeOpenBook f(settled(filledTable()));
        auto& v = f.view;
        const RecordBook& t = f.book.table();
        v.requestPosition(start);
        v.shown.Name = "typed";
        v.answers = GetParam().answers;
        f.book.clearAll();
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
    void (*command)(FakeOpenBook&);
    bool changes;
};

class BookModified : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(BookModified, OnlyWhenTheTableChanged) {
    FakeOpenBook f(settled(GetParam().filled ? filledTable() : RecordBook{}));
    f.view.requestPosition(3);
    f.view.answers = {true, true};
    GetParam().command(f);
    EXPECT_EQ(f.book.table().modified(), GetParam().changes);
    EXPECT_FALSE(settled(f.book.table()).modified());
}

void storeTyped(FakeOpenBook& f) {
    f.view.shown = entry("typed");
    f.book.store();
}
void storeShown(FakeOpenBook& f) {
    f.book.store();
}
void deleteOne(FakeOpenBook& f) {
    f.book.deleteSlot();
}
void clearAll(FakeOpenBook& f) {
    f.book.clearAll();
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
    FakeOpenBook f(filledTable());
    auto& v = f.view;
    v.requestPosition(5);
    EXPECT_FALSE(f.book.fieldsDifferFromSlot());
    v.shown.PW += "!";
    EXPECT_TRUE(f.book.fieldsDifferFromSlot());
    v.shown.PW.pop_back();
    EXPECT_FALSE(f.book.fieldsDifferFromSlot()) << "typed and put back as it was";
    v.shown = entry("5");
    v.requestPosition(6);
    EXPECT_FALSE(f.book.fieldsDifferFromSlot()) << "the other slot is shown";
}

// Going to a slot shows it, also the one the selector stands at: typing in the fields gives
// way to what the slot holds.
TEST(SlotEditor, ShowingASlotAtTheSelectorsPlaceShowsItAgain) {
    FakeOpenBook f(filledTable());
    auto& v = f.view;
    v.shown.Name = "typed";
    f.book.showSlotAt(1);
    EXPECT_EQ(v.shown, entry("1"));
    EXPECT_EQ(v.changes, 0);
    f.book.showSlotAt(9);
    EXPECT_EQ(v.pos, 9);
    EXPECT_EQ(v.shown, entry("9"));
    EXPECT_EQ(v.changes, 1);
}

// A command that would put other texts into the fields asks first only when they hold typing
// that storing would keep, and goes ahead only on OK.
TEST(SlotEditor, ReplacingTypedFieldsAsksFirst) {
    FakeOpenBook f(filledTable());
    auto& v = f.view;
    const RecordBook& t = f.book.table();
    v.requestPosition(5);
    EXPECT_TRUE(f.book.mayReplaceFields());
    EXPECT_TRUE(v.asked.empty()) << "nothing typed: no question";
    v.shown.Memo += "x";
    for (const bool ok : {false, true}) {
        v.asked.clear();
        v.answers = {ok};
        EXPECT_EQ(f.book.mayReplaceFields(), ok);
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

// New does its steps in the view too: the fields empty, the selector at slot 1, no edited
// flags; the book empty and settled, so nothing is unsaved.
TEST(OpenBook, NewEmptiesTheFieldsTheSlotsAndTheEditedFlags) {
    FakeOpenBook f(filledTable());
    f.view.requestPosition(17);
    f.view.shown.Name = "typed";
    ASSERT_TRUE(f.book.unsaved());
    f.book.makeNew();
    EXPECT_EQ(f.book.table(), RecordBook{});
    EXPECT_FALSE(f.book.table().modified());
    EXPECT_FALSE(f.book.unsaved());
    EXPECT_EQ(f.view.pos, 1);
    EXPECT_TRUE(f.view.shown.empty());
    EXPECT_EQ(f.view.editedFlagsCleared, 1);
    EXPECT_TRUE(f.view.asked.empty()) << "the file commands ask, the book does not";
}

// Unsaved: typing that storing would keep, or slots that differ from the settled ones.
TEST(OpenBook, UnsavedWhileTheFieldsOrTheSlotsDiffer) {
    FakeOpenBook f(settled(filledTable()));
    auto& v = f.view;
    v.requestPosition(2);
    EXPECT_FALSE(f.book.unsaved());
    v.shown.URL = "typed";
    EXPECT_TRUE(f.book.unsaved()) << "typed, not stored";
    f.book.store();
    EXPECT_TRUE(f.book.unsaved()) << "stored, not saved";
    v.shown = entry("2");
    EXPECT_TRUE(f.book.unsaved()) << "typed back, the slot still differs";
    f.book.store();
    EXPECT_FALSE(f.book.unsaved()) << "stored back as it was";
}

// Save settles the book; Open reads the file into the slots, settles them and shows slot 1,
// whatever the fields held.
TEST(OpenBook, SaveSettlesAndOpenShowsTheFirstSlot) {
    testing_support::TempFolder folder;
    const auto file = folder / "book.txt";
    FakeOpenBook saved;
    saved.view.requestPosition(3);
    saved.view.shown = entry("three");
    saved.book.store();
    ASSERT_TRUE(saved.book.unsaved());
    saved.book.save(file);
    EXPECT_FALSE(saved.book.unsaved());
    EXPECT_EQ(testing_support::readBytes(file), records::recordFileBytes(saved.book.table()));

    FakeOpenBook opened(filledTable());
    opened.view.requestPosition(9);
    opened.view.shown.Memo = "typed";
    opened.book.open(file);
    EXPECT_EQ(opened.book.table(), saved.book.table());
    EXPECT_FALSE(opened.book.unsaved());
    EXPECT_EQ(opened.view.pos, 1);
    EXPECT_TRUE(opened.view.shown.empty());
}

std::string what(const std::function<void()>& action) {
    try {
        action();
    } catch (const core::Failure& e) {
        return e.what();
    }
    ADD_FAILURE() << "no core::Failure";
    return {};
}

// Entries from elsewhere go into the empty slots in order, and the first of them is shown.
TEST(OpenBook, EntriesFillTheEmptySlotsInOrder) {
    RecordBook table;
    for (int s : {1, 2, 5, 6, 7, 8}) {
        table[s].Name = "used" + std::to_string(s);
    }
    const RecordBook before = table;
    FakeOpenBook f(table);
    f.view.requestPosition(8);
    EXPECT_EQ(f.book.emptySlots(),
              (std::vector<int>{3,  4,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18,
                                19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30}));
    const std::vector<PWcollection> entries = {
        {"a", "", "", "", ""}, {"b", "", "", "", ""}, {"c", "", "", "", ""}, {"d", "", "", "", ""}};
    const auto slots = f.book.fillEmptySlots(entries);
    const RecordBook& t = f.book.table();
    EXPECT_EQ(slots, (std::vector<int>{3, 4, 9, 10}));
    EXPECT_EQ(t[4].Name, "b");
    EXPECT_EQ(t[9].Name, "c");
    EXPECT_EQ(t[5], before[5]);
    EXPECT_EQ(f.view.pos, 3);
    EXPECT_EQ(f.view.shown.Name, "a");
    EXPECT_TRUE(t.modified());
}

TEST(OpenBook, MoreEntriesThanEmptySlotsChangeNothing) {
    RecordBook table;
    for (int s = 1; s <= 28; ++s) {
        table[s].Memo = "m";
    }
    const RecordBook before = table;
    FakeOpenBook f(table);
    f.view.requestPosition(5);
    const std::vector<PWcollection> three(3, PWcollection{"x", "", "", "", ""});
    const auto message = what([&] { f.book.fillEmptySlots(three); });
    EXPECT_NE(message.find("項目が 3 件ありますが、空いているスロットは 2 個"), std::string::npos)
        << message;
    EXPECT_EQ(f.book.table(), before);
    EXPECT_NE(what([&] { f.book.fillEmptySlots({}); }).find("読み込める項目がありません"),
              std::string::npos);
    EXPECT_EQ(f.view.pos, 5);
}

}  // namespace
