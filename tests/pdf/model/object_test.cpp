#include "pdf/model/object.hpp"

#include <gtest/gtest.h>

namespace trovik::pdf {
namespace {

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

    dict.set("Type", Object::name("Pages"));
    EXPECT_EQ(keys_of(dict), (std::vector<std::string>{"MediaBox", "Contents", "Type"}));
    EXPECT_EQ(*dict.get("Type"), Object::name("Pages"));
    EXPECT_EQ(dict.size(), 3u);

    dict.set("Type", Object::name("Again"));  // already last: stays last
    EXPECT_EQ(keys_of(dict), (std::vector<std::string>{"MediaBox", "Contents", "Type"}));

    EXPECT_TRUE(dict.erase("MediaBox"));
    EXPECT_FALSE(dict.erase("MediaBox"));
    EXPECT_FALSE(dict.contains("MediaBox"));
    EXPECT_EQ(dict.get("MediaBox"), nullptr);
    EXPECT_EQ(keys_of(dict), (std::vector<std::string>{"Contents", "Type"}));

    *dict.get_mut("Contents") = Object::reference(5);  // changed in place, not moved
    EXPECT_EQ(keys_of(dict), (std::vector<std::string>{"Contents", "Type"}));

    Dictionary listed{{"A", Object(1)}, {"B", Object(2)}, {"A", Object(3)}};
    EXPECT_EQ(keys_of(listed), (std::vector<std::string>{"B", "A"}));
    EXPECT_EQ(*listed.get("A"), Object(3));
}

// Keys are held three ways (inline up to seven bytes, a table of well-known longer keys, the
// heap): every way keeps its bytes through copies, moves and assignments, and equal bytes
// are equal keys however they were made.
TEST(ModelDictionary, KeysOfEveryLengthKeepTheirBytes) {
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
        Key assigned("Other key beyond the inline size");
        assigned = key;
        EXPECT_EQ(assigned.view(), text);
        const Key& itself = assigned;
        assigned = itself;
        EXPECT_EQ(assigned.view(), text);
        assigned = Key("Short");
        EXPECT_EQ(assigned.view(), "Short");
        assigned = std::move(moved);
        EXPECT_EQ(assigned.view(), text);
        EXPECT_EQ(std::string(assigned), text);
    }
    EXPECT_FALSE(Key("Contents") == "Contentz");
    EXPECT_LT(Key("MediaBox"), std::string_view("MediaBoy"));

    // Every form of key as dictionary keys: found, replaced in place of order, copied deeply.
    Dictionary dict;
    for (std::size_t i = 0; i < texts.size(); ++i) dict.set(texts[i], Object(static_cast<int>(i)));
    dict.set(std::string(300, 'k'), Object(-1));
    ASSERT_EQ(dict.size(), texts.size());
    EXPECT_EQ(*dict.get(std::string(300, 'k')), Object(-1));
    EXPECT_EQ(dict.entries().back().first, std::string(300, 'k'));
    const Dictionary copy = dict;
    EXPECT_EQ(copy, dict);
    EXPECT_TRUE(dict.erase("PTEX.FileName"));
    EXPECT_NE(copy, dict);
    EXPECT_EQ(*copy.get("PTEX.FileName"), Object(9));
    EXPECT_EQ(*dict.get("FontDescriptor"), Object(6));
}

TEST(ModelObject, AccessorsAnswerOnlyForTheirOwnKind) {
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
    EXPECT_EQ(Object(std::uint32_t{7}), Object(std::int64_t{7}));
    EXPECT_EQ(Object(std::size_t{9}).as_integer(), 9);
    EXPECT_TRUE(Object::name("Page").is_name("Page"));
    EXPECT_FALSE(Object::string("Page").is_name("Page"));
    EXPECT_EQ(Object::reference(3, 1).as_reference(), (ObjectId{3, 1}));
}

TEST(ModelObject, CopiesAreDeepAndIdsOrderByNumberThenGeneration) {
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
    Array in_array{stream, stream_copy};
    Array array_copy = in_array;
    in_array[0].as_stream()->data.clear();
    EXPECT_EQ(array_copy[0], stream);

    EXPECT_LT((ObjectId{1, 9}), (ObjectId{2, 0}));
    EXPECT_LT((ObjectId{2, 0}), (ObjectId{2, 1}));
    EXPECT_EQ((ObjectId{2, 1}), (ObjectId{2, 1}));
}

}  // namespace
}  // namespace trovik::pdf
