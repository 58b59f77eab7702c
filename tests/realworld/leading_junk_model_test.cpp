// Bytes in front of the header shift every offset of the file: qpdf reads the file relative to
// the header, and the model must take the file's key order from the same place.

#include <gtest/gtest.h>

#include "pdf/model/document.hpp"
#include "realworld/real_fixtures.hpp"

namespace trovik::test {
namespace {

// Every dictionary and the trailer keep the order of the same file without the junk.
TEST(RealWorldModel, LeadingJunkKeepsTheFilesKeyOrder) {
    auto clean = real_fixture("gs-pdf14-embedded");
    auto junk = real_fixture("leading-junk");
    if (!clean || !junk) GTEST_SKIP() << "ghostscript is not installed";
    auto expected = pdf::Document::load(clean->path);
    auto loaded = pdf::Document::load(junk->path);
    ASSERT_TRUE(expected.has_value() && loaded.has_value());
    ASSERT_EQ(loaded->objects().size(), expected->objects().size());
    for (const auto& [id, object] : expected->objects()) {
        const pdf::Object* other = loaded->get(id);
        ASSERT_NE(other, nullptr) << id.number;
        const pdf::Dictionary* want = object.dictionary_or_stream_dict();
        const pdf::Dictionary* got = other->dictionary_or_stream_dict();
        if (want == nullptr) continue;
        ASSERT_NE(got, nullptr) << id.number;
        std::vector<std::string> want_keys, got_keys;
        for (const auto& entry : want->entries()) want_keys.push_back(entry.first);
        for (const auto& entry : got->entries()) got_keys.push_back(entry.first);
        EXPECT_EQ(got_keys, want_keys) << "object " << id.number;
    }
    std::vector<std::string> want_trailer, got_trailer;
    for (const auto& entry : expected->trailer().entries()) want_trailer.push_back(entry.first);
    for (const auto& entry : loaded->trailer().entries()) got_trailer.push_back(entry.first);
    EXPECT_EQ(got_trailer, want_trailer);
}

}  // namespace
}  // namespace trovik::test
