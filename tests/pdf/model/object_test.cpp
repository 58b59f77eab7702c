/*
 * Checks the PDF object model against plain expectations: a Dictionary keeps keys in the order
 * they were last set, a Key keeps its bytes in every storage form, and CompactVector behaves like
 * std::vector even when element construction or copying throws. It also checks that each Object
 * accessor answers only for its own kind and that copies are deep. Tallied keeps its counters in
 * static members shared by every test that uses it. So each test sets copies_left before a copy it
 * expects to fail and puts it back to -1 before ending.
 */
#include "pdf/model/object.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace trovik::pdf {
namespace {

// Copies the keys in entries() order, so a test can compare the whole order with one vector
// literal.
std::vector<std::string> keys_of(const Dictionary& dict) {
    std::vector<std::string> keys;
    for (const auto& entry : dict.entries()) keys.push_back(entry.first);
    return keys;
}

TEST(ModelDictionary, KeepsSetOrderAndSetMovesAPresentKeyToTheEnd) {
    Dictionary dict;
    dict.set("Type", Object::name("Page"));
    dict.set("MediaBox", Object(Array{}));
    dict.set("Contents", Object::reference(4));
    EXPECT_EQ(keys_of(dict), (std::vector<std::string>{"Type", "MediaBox", "Contents"}));

    // Setting a present key drops its old slot and appends it: Type, MediaBox, Contents becomes
    // MediaBox, Contents, Type.
    dict.set("Type", Object::name("Pages"));
    EXPECT_EQ(keys_of(dict), (std::vector<std::string>{"MediaBox", "Contents", "Type"}));
    EXPECT_EQ(*dict.get("Type"), Object::name("Pages"));
    // The size stays 3, so the old entry is replaced rather than duplicated.
    EXPECT_EQ(dict.size(), 3u);

    dict.set("Type", Object::name("Again"));  // already last: stays last
    EXPECT_EQ(keys_of(dict), (std::vector<std::string>{"MediaBox", "Contents", "Type"}));

    // erase reports whether a key was removed, so the second call on the same key returns false.
    EXPECT_TRUE(dict.erase("MediaBox"));
    EXPECT_FALSE(dict.erase("MediaBox"));
    EXPECT_FALSE(dict.contains("MediaBox"));
    EXPECT_EQ(dict.get("MediaBox"), nullptr);
    EXPECT_EQ(keys_of(dict), (std::vector<std::string>{"Contents", "Type"}));

    *dict.get_mut("Contents") = Object::reference(5);  // changed in place, not moved
    // Writing through get_mut leaves the order alone, unlike set.
    EXPECT_EQ(keys_of(dict), (std::vector<std::string>{"Contents", "Type"}));

    // A repeated key in the list acts like a second set: "A" moves after "B" and keeps the later
    // value 3.
    Dictionary listed{{"A", Object(1)}, {"B", Object(2)}, {"A", Object(3)}};
    EXPECT_EQ(keys_of(listed), (std::vector<std::string>{"B", "A"}));
    EXPECT_EQ(*listed.get("A"), Object(3));
}

// Keys are held three ways (inline up to seven bytes, a table of well-known longer keys, the
// heap): every way keeps its bytes through copies, moves and assignments, and equal bytes
// are equal keys however they were made.
TEST(ModelDictionary, KeysOfEveryLengthKeepTheirBytes) {
    // Beside the labelled forms, the list holds near misses of longer names: "Contentz" has the
    // length of "Contents" but differs in its last byte, and others are one byte short or one byte
    // long. There is also a 9-byte text whose length is given explicitly, so it keeps its NUL and
    // 0xFF bytes, and a 300-byte text.
    const std::vector<std::string> texts{
        "",        "K",          "Type",         "XObject",   // inline
        "Contents", "MediaBox",  "FontDescriptor", "OutputConditionIdentifier",  // well known
        "Contentz", "PTEX.FileName", std::string("Nul\0Byte\xFF", 9), std::string(300, 'k'),
        "Resourc",  "Resourcesx"};
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        const Key key(text);
        EXPECT_EQ(key.view(), text);
        EXPECT_EQ(key.size(), text.size());
        Key copy = key;
        EXPECT_EQ(copy, key.view());
        Key moved = std::move(copy);
        EXPECT_EQ(moved.view(), text);
        EXPECT_TRUE(copy.empty());  // NOLINT(bugprone-use-after-move): a moved-from key is empty
        // The target starts longer than seven bytes, so each assignment below moves between
        // storage forms.
        Key assigned("Other key beyond the inline size");
        assigned = key;
        EXPECT_EQ(assigned.view(), text);
        const Key& itself = assigned;
        // Assigning a key to itself must keep its bytes.
        assigned = itself;
        EXPECT_EQ(assigned.view(), text);
        assigned = Key("Short");
        EXPECT_EQ(assigned.view(), "Short");
        assigned = std::move(moved);
        EXPECT_EQ(assigned.view(), text);
        EXPECT_EQ(std::string(assigned), text);
    }
    // Equality goes by bytes, so a well-known key and a same-length text that differs in one byte
    // are unequal.
    EXPECT_FALSE(Key("Contents") == "Contentz");
    // Ordering is bytewise: the two texts differ only in 'x' against 'y', so "MediaBox" sorts
    // first.
    EXPECT_LT(Key("MediaBox"), std::string_view("MediaBoy"));

    // Every form of key as dictionary keys: found, replaced in place of order, copied deeply.
    Dictionary dict;
    // Each text maps to its index, so "FontDescriptor" holds 6 and "PTEX.FileName" holds 9.
    for (std::size_t i = 0; i < texts.size(); ++i) dict.set(texts[i], Object(static_cast<int>(i)));
    // The 300-byte key is built afresh, so finding the existing entry shows lookup compares bytes.
    // The size stays 14, and the entry moves to the end.
    dict.set(std::string(300, 'k'), Object(-1));
    ASSERT_EQ(dict.size(), texts.size());
    EXPECT_EQ(*dict.get(std::string(300, 'k')), Object(-1));
    EXPECT_EQ(dict.entries().back().first, std::string(300, 'k'));
    const Dictionary copy = dict;
    EXPECT_EQ(copy, dict);
    // Erasing from the original leaves the copy's entry, which shows the copy holds its own keys
    // and values.
    EXPECT_TRUE(dict.erase("PTEX.FileName"));
    EXPECT_NE(copy, dict);
    EXPECT_EQ(*copy.get("PTEX.FileName"), Object(9));
    EXPECT_EQ(*dict.get("FontDescriptor"), Object(6));

    // Names and strings hold their bytes the same way.
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        const Object name = Object::name(text);
        const Object string = Object::string(text);
        // Building the array copy-constructs both objects, so the byte checks run on copies.
        Object copies[] = {name, string};
        EXPECT_EQ(copies[0].as_name()->bytes.view(), text);
        EXPECT_EQ(copies[1].as_string()->bytes.view(), text);
        EXPECT_TRUE(name.is_name(text));
        // A name and a string with the same bytes are unequal, because kind is part of equality.
        EXPECT_NE(name, string);
        EXPECT_EQ(Object::string(text + "x") == string, false);
    }
}

// Arrays and dictionary entries live in a vector of our own: every operation the model uses,
// run at random against std::vector on owning elements (a lost or doubled element shows under
// the address sanitizer as well as in the comparison), including elements taken from the
// vector itself while it grows.
TEST(ModelCompactVector, BehavesAsStdVectorUnderEveryOperation) {
    // A fixed seed makes the run repeatable, so the step number reported on failure can be
    // replayed.
    std::mt19937 random(20261216);
    CompactVector<std::string> ours;
    std::vector<std::string> theirs;
    // pick(n) yields 0 through n inclusive, so a position of n means the end of the vector.
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % (n + 1)); };
    // Each text repeats one letter 0 to 39 times. Empty texts do occur, which is why the erase_if
    // predicate checks for empty first.
    auto text = [&]() { return std::string(random() % 40, static_cast<char>('a' + random() % 26)); };
    for (int step = 0; step < 20000; ++step) {
        const std::size_t n = theirs.size();
        switch (random() % 12) {
        case 0: {
            const std::string item = text();
            ours.push_back(item);
            theirs.push_back(item);
            break;
        }
        case 1:
            if (n > 0) {
                const std::size_t from = pick(n - 1);  // an element of its own, as growth moves it
                // The argument is a reference into the vector itself. If growth freed the old
                // block before building the new element, the copy would read freed memory.
                ours.emplace_back(ours[from]);
                theirs.emplace_back(theirs[from]);
            }
            break;
        case 2: {
            const std::size_t at = pick(n);
            const std::string item = text();
            ours.insert(ours.begin() + at, item);
            theirs.insert(theirs.begin() + static_cast<std::ptrdiff_t>(at), item);
            break;
        }
        case 3: {
            // last = first + pick(n - first) keeps first ≤ last ≤ n. For example, with n = 5 and
            // first = 2, last is 2 through 5.
            const std::size_t at = pick(n), first = pick(n), last = first + pick(n - first);
            const std::vector<std::string> copied(theirs.begin() + static_cast<std::ptrdiff_t>(first),
                                                  theirs.begin() + static_cast<std::ptrdiff_t>(last));
            ours.insert(ours.begin() + at, ours.begin() + first, ours.begin() + last);
            // std::vector does not allow a range insert from its own elements, so theirs is fed a
            // separate copy, while ours inserts from itself.
            theirs.insert(theirs.begin() + static_cast<std::ptrdiff_t>(at), copied.begin(), copied.end());
            break;
        }
        case 4:
            if (n > 0) {
                const std::size_t at = pick(n - 1);
                ours.erase(ours.begin() + at);
                theirs.erase(theirs.begin() + static_cast<std::ptrdiff_t>(at));
            }
            break;
        case 5: {
            const std::size_t first = pick(n), last = first + pick(n - first);
            ours.erase(ours.begin() + first, ours.begin() + last);
            theirs.erase(theirs.begin() + static_cast<std::ptrdiff_t>(first),
                         theirs.begin() + static_cast<std::ptrdiff_t>(last));
            break;
        }
        case 6: {
            const char gone = static_cast<char>('a' + random() % 26);
            auto drop = [gone](const std::string& item) { return !item.empty() && item[0] == gone; };
            // Both erase_if calls return the number removed, and the two counts must match.
            EXPECT_EQ(erase_if(ours, drop), std::erase_if(theirs, drop));
            break;
        }
        case 7: {
            // Sizes up to n + 3 exercise both shrinking and growing. Added elements are empty
            // strings in both vectors.
            const std::size_t size = pick(n + 3);
            ours.resize(size);
            theirs.resize(size);
            break;
        }
        case 8: {
            // Only ours reserves. Capacity is checked alone, and the contents compare unchanged
            // afterward.
            const std::size_t room = n + pick(8);
            ours.reserve(room);
            EXPECT_GE(ours.capacity(), room);
            break;
        }
        case 9:
            if (n > 0) {
                ours.pop_back();
                theirs.pop_back();
            }
            break;
        case 10: {
            // Copies, moves, self-assignment and shrinking round-trip ours, and the comparison
            // below shows its contents survived.
            CompactVector<std::string> copy = ours;
            ASSERT_TRUE(copy == ours);
            CompactVector<std::string> moved = std::move(copy);
            EXPECT_TRUE(copy.empty());  // NOLINT(bugprone-use-after-move): a moved-from vector is empty
            ours = moved;
            const CompactVector<std::string>& itself = ours;
            ours = itself;
            ours.shrink_to_fit();
            break;
        }
        case 11:
            // Clearing is rare, one in fifty of this case, so the vectors grow large enough for
            // wide ranges and repeated growth.
            if (random() % 50 == 0) {
                ours.clear();
                theirs.clear();
            }
            break;
        }
        // The check runs after every step, so the first diverging step is the one reported.
        ASSERT_EQ(ours.size(), theirs.size()) << "step " << step;
        ASSERT_TRUE(std::equal(ours.begin(), ours.end(), theirs.begin(), theirs.end())) << "step " << step;
    }
    const CompactVector<std::string> listed{"a", "b", "c"};
    EXPECT_EQ(std::vector<std::string>(listed.rbegin(), listed.rend()), (std::vector<std::string>{"c", "b", "a"}));
    EXPECT_EQ(listed.front(), "a");
    EXPECT_EQ(listed.back(), "c");
    EXPECT_THROW((void)listed.at(3), std::out_of_range);
    // An empty vector made by default holds no block.
    EXPECT_TRUE(CompactVector<std::string>().data() == nullptr);
}

// An element whose making fails (a copy out of memory) is not counted: the vector keeps what
// it held and nothing is destroyed twice, whether or not it had to grow.
TEST(ModelCompactVector, AFailedElementLeavesTheVectorAsItWas) {
    struct Refused {};
    struct Item {
        std::string text;
        explicit Item(int n) : text(std::to_string(n)) {
            // Only negative arguments throw, so one value can be used to refuse construction on
            // demand.
            if (n < 0) throw Refused{};
        }
    };
    CompactVector<Item> items;
    for (int n = 0; n < 5; ++n) {
        items.emplace_back(n);
        // Shrinking leaves the vector at capacity, so the first failing emplace_back happens while
        // growing, and the second, after the reserve, happens in place.
        items.shrink_to_fit();
        ASSERT_THROW(items.emplace_back(-1), Refused);  // at capacity, then with room to spare
        items.reserve(items.size() + 1);
        ASSERT_THROW(items.emplace_back(-1), Refused);
        ASSERT_EQ(items.size(), static_cast<std::size_t>(n + 1));
    }
    EXPECT_EQ(items.back().text, "4");
}

// Counts the elements alive, and refuses the copy that `copies_left` runs out on.
struct Tallied {
    static inline int live = 0;
    static inline int copies_left = -1;  // below 0: every copy succeeds
    struct Refused {};

    int value;
    explicit Tallied(int v) : value(v) { ++live; }
    Tallied(const Tallied& other) : value(other.value) {
        // With copies_left at k, k copies succeed and the next throws. For example, at 2, two
        // copies count it down to 0, and the third throws.
        if (copies_left == 0) throw Refused{};
        if (copies_left > 0) --copies_left;
        ++live;
    }
    // Moves neither throw nor count against copies_left.
    Tallied(Tallied&& other) noexcept : value(other.value) { ++live; }
    Tallied& operator=(const Tallied&) = default;
    Tallied& operator=(Tallied&&) noexcept = default;
    ~Tallied() { --live; }
};

// As with std::vector, a copy that fails part-way leaves nothing behind: the elements already
// copied are destroyed and the block is freed (the leak sanitizer sees a lost block), and a
// vector copied onto keeps what it held.
TEST(ModelCompactVector, AFailedCopyLeavesNoElementAndNoBlock) {
    std::vector<Tallied> source;
    for (int v = 0; v < 5; ++v) source.emplace_back(v);
    CompactVector<Tallied> held(source.begin(), source.end());
    CompactVector<Tallied> target(source.begin(), source.begin() + 2);
    // 12 live elements is 5 in source, 5 in held and 2 in target.
    ASSERT_EQ(Tallied::live, 12);
    // fails_at from 0 to 4 makes the refused copy land on each of the five elements in turn.
    for (int fails_at = 0; fails_at < 5; ++fails_at) {
        SCOPED_TRACE(fails_at);
        // Every copy uses up copies_left, so it is reset before each statement that should fail.
        const auto refusing = [&] { Tallied::copies_left = fails_at; };
        refusing();
        EXPECT_THROW((CompactVector<Tallied>(source.begin(), source.end())), Tallied::Refused);
        EXPECT_EQ(Tallied::live, 12);
        refusing();
        EXPECT_THROW((CompactVector<Tallied>(held)), Tallied::Refused);
        EXPECT_EQ(Tallied::live, 12);
        refusing();
        // The five list elements are built directly from the int constructor. Only the vector's
        // copies count toward the refusal, and the temporaries are gone by the live check.
        EXPECT_THROW((CompactVector<Tallied>{Tallied(0), Tallied(1), Tallied(2), Tallied(3), Tallied(4)}),
                     Tallied::Refused);
        EXPECT_EQ(Tallied::live, 12);
        refusing();
        // A failed assignment leaves target with its original two elements, values 0 and 1.
        EXPECT_THROW(target = held, Tallied::Refused);
        ASSERT_EQ(target.size(), 2u);
        EXPECT_EQ(target[1].value, 1);
        EXPECT_EQ(Tallied::live, 12);
        refusing();
        EXPECT_THROW(target.insert(target.begin(), held.begin(), held.end()), Tallied::Refused);
        EXPECT_EQ(target.size(), 2u);
        EXPECT_EQ(Tallied::live, 12);
    }
    // Restoring -1 lets later copies succeed, since the counters outlive this test.
    Tallied::copies_left = -1;
    target = held;
    EXPECT_EQ(target.size(), 5u);
    // After the successful assignment, target holds 5, for a total of 15 live elements.
    EXPECT_EQ(Tallied::live, 15);
}

TEST(ModelObject, AccessorsAnswerOnlyForTheirOwnKind) {
    // Each index holds one kind, from null at 0 to reference at 9, and every accessor must answer
    // only at its own index.
    const std::vector<Object> all{Object(),          Object(true),          Object(7),
                                  Object(2.5),       Object::name("N"),     Object::string("s"),
                                  Object(Array{}),   Object(Dictionary{}), Object(Stream{}),
                                  Object::reference(3, 1)};
    for (std::size_t i = 0; i < all.size(); ++i) {
        const Object& o = all[i];
        EXPECT_EQ(o.is_null(), i == 0);
        EXPECT_EQ(o.as_bool().has_value(), i == 1);
        EXPECT_EQ(o.as_integer().has_value(), i == 2);
        EXPECT_EQ(o.as_real().has_value(), i == 3);
        // number() answers for integers and reals alike, and dictionary_or_stream_dict() for
        // dictionaries and streams.
        EXPECT_EQ(o.number().has_value(), i == 2 || i == 3);
        EXPECT_EQ(o.as_name() != nullptr, i == 4);
        EXPECT_EQ(o.as_string() != nullptr, i == 5);
        EXPECT_EQ(o.as_array() != nullptr, i == 6);
        EXPECT_EQ(o.as_dictionary() != nullptr, i == 7);
        EXPECT_EQ(o.as_stream() != nullptr, i == 8);
        EXPECT_EQ(o.dictionary_or_stream_dict() != nullptr, i == 7 || i == 8);
        EXPECT_EQ(o.as_reference().has_value(), i == 9);
    }
    EXPECT_EQ(Object(7).number(), 7.0);
    // Integers of different widths are equal when their values are equal.
    EXPECT_EQ(Object(std::uint32_t{7}), Object(std::int64_t{7}));
    EXPECT_EQ(Object(std::size_t{9}).as_integer(), 9);
    EXPECT_TRUE(Object::name("Page").is_name("Page"));
    EXPECT_FALSE(Object::string("Page").is_name("Page"));
    EXPECT_EQ(Object::reference(3, 1).as_reference(), (ObjectId{3, 1}));
}

TEST(ModelObject, CopiesAreDeepAndIdsOrderByNumberThenGeneration) {
    // The array sits inside the dictionary, so pushing through the copy shows the nesting was
    // copied too.
    Object original(Dictionary{{"Kids", Object(Array{Object::reference(1)})}});
    Object copy = original;
    copy.as_dictionary()->get_mut("Kids")->as_array()->push_back(Object::reference(2));
    EXPECT_EQ(original.as_dictionary()->get("Kids")->as_array()->size(), 1u);
    EXPECT_NE(copy, original);

    // A stream is held apart from its object: copies, assignments and comparisons still go
    // by its dictionary and bytes, never by where it is held.
    Object stream(Stream{Dictionary{{"Filter", Object::name("FlateDecode")}}, "abc"});
    Object stream_copy = stream;
    EXPECT_EQ(stream_copy, stream);
    stream_copy.as_stream()->data += 'd';
    stream_copy.as_stream()->dict.set("Length", Object(4));
    EXPECT_EQ(stream.as_stream()->data, "abc");
    EXPECT_FALSE(stream.as_stream()->dict.contains("Length"));
    EXPECT_NE(stream_copy, stream);
    Object assigned(Stream{{}, "other"});
    assigned = stream;
    EXPECT_EQ(assigned, stream);
    const Object& itself = assigned;
    assigned = itself;
    EXPECT_EQ(assigned.as_stream()->data, "abc");
    assigned = Object(true);
    EXPECT_FALSE(assigned.is_stream());
    EXPECT_EQ(Object(Stream{{}, "x"}), Object(Stream{{}, "x"}));
    // Copying an array copies the streams inside it, so clearing one in the original leaves the
    // copy's bytes.
    Array in_array{stream, stream_copy};
    Array array_copy = in_array;
    in_array[0].as_stream()->data.clear();
    EXPECT_EQ(array_copy[0], stream);

    // Ids order by number first, so generation 9 under number 1 still sorts before number 2.
    EXPECT_LT((ObjectId{1, 9}), (ObjectId{2, 0}));
    EXPECT_LT((ObjectId{2, 0}), (ObjectId{2, 1}));
    EXPECT_EQ((ObjectId{2, 1}), (ObjectId{2, 1}));
}

}  // namespace
}  // namespace trovik::pdf
