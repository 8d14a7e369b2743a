/*
 * Checks the behaviour of MediaMeta as a typed key-value container: storing and reading values,
 * the type lock on a key, iteration order and its cached ends, shared ownership of items, and the
 * text of ToString. The fixture tests start from a fresh container and read the recorded log
 * lines, because a refused call must be silent in some cases and logged in others. Values also
 * cross to a plugin library and back, so type matching is exercised between modules. Failed reads
 * are given variables with distinctive starting values, which shows whether a refusal wrote to
 * them.
 */
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "AllocHooks.h"
#include "MediaMeta.h"
#include "MetaPlugin.h"
#include "RecordingLog.h"

using namespace Vendor::Taluvo;
using TaluvoTest::LogFormat;

namespace {

// GoogleTest builds a new fixture object for each TEST_F, so no key or cached iterator carries
// over from one test to the next.
class MediaMetaTest : public TaluvoTest::RecordingLogTest {
protected:
    std::shared_ptr<MediaMeta> meta = MediaMeta::Create();
};

// The returned keys are copies in iteration order. The loop asks for end() on each step, which
// stays cheap because the container caches that iterator.
std::vector<std::string> Keys(const MediaMeta &meta) {
    std::vector<std::string> keys;
    for (auto it = meta.begin(); it != meta.end(); ++it) {
        keys.push_back(it.key());
    }
    return keys;
}

TEST_F(MediaMetaTest, NewContainerIsEmpty) {
    ASSERT_NE(meta, nullptr);
    // Equality is stated as "not different" because operator!= is what the iteration loops depend
    // on: an empty container must stop them before the first step.
    EXPECT_FALSE(meta->begin() != meta->end());
    EXPECT_FALSE(meta->ContainsKey("msg"));
    // An empty key is an ordinary key that happens to be absent here. ContainsKey answers false
    // without logging, whereas GetValue logs an error for a missing key.
    EXPECT_FALSE(meta->ContainsKey(""));
    EXPECT_TRUE(Logs().empty());
}

TEST_F(MediaMetaTest, KeyKeepsTheTypeOfItsFirstValue) {
    ASSERT_TRUE(meta->SetValue("ret", 5));
    EXPECT_TRUE(meta->ContainsKey("ret"));
    int asInt = 0;
    EXPECT_TRUE(meta->GetValue("ret", asInt));
    EXPECT_EQ(asInt, 5);

    // The 77 is a marker: the stored 5 would fit an unsigned int, but the types must match
    // exactly, and a refused read must leave the caller's variable as it was.
    unsigned int asUnsigned = 77;
    EXPECT_FALSE(meta->GetValue("ret", asUnsigned));
    EXPECT_EQ(asUnsigned, 77u);
    EXPECT_FALSE(meta->SetValue("ret", 6u));
    EXPECT_FALSE(meta->SetValue("ret", std::string("six")));

    EXPECT_TRUE(meta->GetValue("ret", asInt));
    EXPECT_EQ(asInt, 5);
    // A type mismatch on an existing key returns false without a log line; only the missing-key
    // path of GetValue is expected to log.
    EXPECT_TRUE(Logs().empty());
}

TEST_F(MediaMetaTest, SecondValueOfTheSameTypeReplacesItInTheSameItem) {
    ASSERT_TRUE(meta->SetValue("media/width", 1280));
    // This copy of the shared pointer is kept across the second SetValue, so the test can tell an
    // update inside the item from a new item put in its place.
    std::shared_ptr<MediaMeta::MetaItem> item = meta->begin().value();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->type, META_TYPE_INT32);

    ASSERT_TRUE(meta->SetValue("media/width", 1920));
    EXPECT_EQ(meta->begin().value(), item);
    // Holders of an item see later values of its key: the copy was taken while the value was 1280
    // and now reads 1920.
    int seenThroughCopy = 0;
    EXPECT_TRUE(item->value.GetValue(seenThroughCopy));
    EXPECT_EQ(seenThroughCopy, 1920);
}

TEST_F(MediaMetaTest, MissingKeyIsLoggedOnceUnderTheReaderTag) {
    int out = 3;
    EXPECT_FALSE(meta->GetValue("msg", out));
    EXPECT_EQ(out, 3);
    auto logs = Logs();
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].level, LOG_ERROR);
    EXPECT_EQ(logs[0].tag, "MsgQueueThread");
    EXPECT_EQ(logs[0].format, LogFormat("cannot find key %{public}s"));
    EXPECT_EQ(logs[0].function, "GetValue");
    // The expected line is looked up from the format text in the header, so moving the code inside
    // that header does not break the test.
    EXPECT_EQ(logs[0].line, TaluvoTest::SourceLine("include/MediaMeta.h", "\"cannot find key %{public}s\""));
    EXPECT_NE(logs[0].message.find("cannot find key msg"), std::string::npos);
}

TEST_F(MediaMetaTest, NullKeysAndUnsupportedTypesAreRefusedSilently) {
    int out = 1;
    EXPECT_FALSE(meta->SetValue(nullptr, 1));
    EXPECT_FALSE(meta->GetValue(nullptr, out));
    EXPECT_FALSE(meta->ContainsKey(nullptr));

    // Matching is by exact C++ type, not by size or convertibility: char is distinct from signed
    // char and unsigned char, int * is not void *, and long long is not long even where both have
    // 64 bits.
    int target = 0;
    EXPECT_FALSE(meta->SetValue("char", 'c'));
    EXPECT_FALSE(meta->SetValue("typed pointer", &target));
    EXPECT_FALSE(meta->SetValue("long long", 1LL));
    // A refused store must not leave an empty item behind, or the key would appear in iteration
    // without a value.
    EXPECT_FALSE(meta->ContainsKey("char"));
    EXPECT_FALSE(meta->ContainsKey("typed pointer"));

    ASSERT_TRUE(meta->SetValue("int", 1));
    // Here the key exists and only the requested type is unsupported, so the refusal comes from
    // the type and the marker 'x' must survive.
    char asChar = 'x';
    EXPECT_FALSE(meta->GetValue("int", asChar));
    EXPECT_EQ(asChar, 'x');
    EXPECT_TRUE(Logs().empty());
}

TEST_F(MediaMetaTest, EverySupportedTypeRoundTrips) {
    int target = 0;
    auto object = std::make_shared<PluginObject>(3);
    ASSERT_TRUE(meta->SetValue("bool", true));
    ASSERT_TRUE(meta->SetValue("i8", static_cast<signed char>(-8)));
    ASSERT_TRUE(meta->SetValue("u16", static_cast<unsigned short>(65535)));
    // Bit 60 lies far outside 32 bits, so a value narrowed on the way in or out would read back as
    // 0.
    ASSERT_TRUE(meta->SetValue("u64", 1UL << 60));
    ASSERT_TRUE(meta->SetValue("double", 2.5));
    // The cast is needed because T is deduced from the argument, and a plain int * is refused as
    // an unsupported type.
    ASSERT_TRUE(meta->SetValue("pointer", static_cast<void *>(&target)));
    ASSERT_TRUE(meta->SetValue("object", std::shared_ptr<MediaMeta::MetaBase>(object)));

    bool flag = false;
    signed char i8 = 0;
    unsigned short u16 = 0;
    unsigned long u64 = 0;
    double real = 0;
    void *pointer = nullptr;
    std::shared_ptr<MediaMeta::MetaBase> held;
    EXPECT_TRUE(meta->GetValue("bool", flag) && flag);
    EXPECT_TRUE(meta->GetValue("i8", i8) && i8 == -8);
    EXPECT_TRUE(meta->GetValue("u16", u16) && u16 == 65535);
    EXPECT_TRUE(meta->GetValue("u64", u64) && u64 == 1UL << 60);
    EXPECT_TRUE(meta->GetValue("double", real) && real == 2.5);
    EXPECT_TRUE(meta->GetValue("pointer", pointer) && pointer == &target);
    // Comparing shared pointers compares addresses, so this proves that the very same object comes
    // back and not a copy of it.
    EXPECT_TRUE(meta->GetValue("object", held) && held == object);
}

// Forwarding code passes T as the caller spelled it (SetValue<T>(key,
// std::forward<T>(v)) with an lvalue gives T = int32_t &): every spelling acts
// as the plain type, the key's type lock included.
TEST_F(MediaMetaTest, ReferenceAndConstSpellingsActAsThePlainType) {
    using Store = bool (*)(MediaMeta &, const char *, int32_t);
    using Read = bool (*)(const MediaMeta &, const char *, int32_t &);
    // Each row fixes its spelling of T at compile time inside lambdas without captures, which
    // convert to plain function pointers, so one loop can run all the spellings.
    struct Case {
        const char *spelling;
        Store store;
        Read read;
    };
    // The const rows read through int32_t or int32_t &, since GetValue has to write into its
    // argument.
    const Case cases[] = {
        {"T&", [](MediaMeta &m, const char *k, int32_t v) { return m.SetValue<int32_t &>(k, v); },
         [](const MediaMeta &m, const char *k, int32_t &out) { return m.GetValue<int32_t &>(k, out); }},
        {"const T", [](MediaMeta &m, const char *k, int32_t v) { return m.SetValue<const int32_t>(k, v); },
         [](const MediaMeta &m, const char *k, int32_t &out) { return m.GetValue<int32_t>(k, out); }},
        {"const T&", [](MediaMeta &m, const char *k, int32_t v) { return m.SetValue<const int32_t &>(k, v); },
         [](const MediaMeta &m, const char *k, int32_t &out) { return m.GetValue<int32_t &>(k, out); }},
        {"T&&",
         [](MediaMeta &m, const char *k, int32_t v) { return m.SetValue<int32_t &&>(k, std::move(v)); },
         [](const MediaMeta &m, const char *k, int32_t &out) { return m.GetValue<int32_t &&>(k, out); }},
    };
    for (const Case &c : cases) {
        auto fresh = MediaMeta::Create();
        ASSERT_NE(fresh, nullptr);
        EXPECT_TRUE(c.store(*fresh, "width", 1280)) << c.spelling;
        // The first store creates the item and locks its type; this one must pass the lock and
        // replace 1280 with 1920.
        EXPECT_TRUE(c.store(*fresh, "width", 1920)) << c.spelling;
        int32_t out = 0;
        EXPECT_TRUE(c.read(*fresh, "width", out)) << c.spelling;
        EXPECT_EQ(out, 1920) << c.spelling;
        EXPECT_EQ(fresh->begin().value()->type, META_TYPE_INT32) << c.spelling;

        // The key is locked to int32_t, whichever spelling stored it.
        const int64_t wide = 7;
        // The 7 would fit an int32_t, so the refusal can only come from the type. The same holds
        // for the read below, which must leave the 3 in place.
        EXPECT_FALSE(fresh->SetValue<const int64_t &>("width", wide)) << c.spelling;
        int64_t wideOut = 3;
        EXPECT_FALSE(fresh->GetValue<int64_t &>("width", wideOut)) << c.spelling;
        EXPECT_EQ(wideOut, 3) << c.spelling;

        // The value holder strips references and const by itself too, without the container around
        // it; out is 1920 at this point.
        MediaLiteAny any;
        EXPECT_TRUE(any.SetValue<const int32_t &>(out)) << c.spelling;
        int32_t held = 0;
        EXPECT_TRUE(any.GetValue<int32_t &>(held)) << c.spelling;
        EXPECT_EQ(held, 1920) << c.spelling;
    }
    const std::string text = "camera";
    ASSERT_TRUE(meta->SetValue<const std::string &>("name", text));
    std::string textOut;
    EXPECT_TRUE(meta->GetValue<std::string &>("name", textOut));
    EXPECT_EQ(textOut, text);
}

TEST_F(MediaMetaTest, IterationVisitsKeysInUnsignedByteOrder) {
    // As unsigned bytes 0xC3 is 195 and sorts after 'z' (122); compared as signed char it would be
    // -61 and come before 'A' (65). "media" is a prefix of two other keys and must precede both.
    const char *keys[] = {"msg", "media/width", "media/height", "\xC3\xA9t\xC3\xA9", "media", "A"};
    for (const char *key : keys) {
        ASSERT_TRUE(meta->SetValue(key, std::string(key)));
    }
    ASSERT_TRUE(meta->SetValue("zz", 1u));
    EXPECT_EQ(Keys(*meta), (std::vector<std::string>{"A", "media", "media/height", "media/width", "msg", "zz",
                                                     "\xC3\xA9t\xC3\xA9"}));
    auto it = meta->begin();
    EXPECT_EQ(it.key(), "A");
    EXPECT_EQ(it.value()->type, META_TYPE_STRING);
    // Five steps from "A" pass "media", "media/height", "media/width" and "msg" and land on "zz",
    // the one key stored as an unsigned int.
    for (int i = 0; i < 5; ++i) {
        ++it;
    }
    EXPECT_EQ(it.key(), "zz");
    EXPECT_EQ(it.value()->type, META_TYPE_UINT32);
}

// The key order compares words of eight bytes: keys that differ in the first,
// the eighth or the ninth byte, in the last byte of an overlapping last word,
// in a byte with the high bit set, or only by length, and keys shorter than
// a word.
TEST(MediaMetaKeyOrderTest, KeysSortAsTheirTextViews) {
    // The last two keys contain zero bytes and need explicit lengths: built from the bare literal,
    // both views would stop at "media/". "media/w" is one byte short of a word, "media/wi" fills
    // one exactly, and "media/width" and "media/widti" differ only in their eleventh byte.
    const std::string_view keys[] = {"",
                                     "a",
                                     "b",
                                     "media/w",
                                     "media/wi",
                                     "media/wj",
                                     "media/widt",
                                     "media/width",
                                     "media/widti",
                                     "media/width-and-height",
                                     "media/width-and-heighu",
                                     "media/\x80",
                                     "media/\xFF/width",
                                     "nedia/width",
                                     std::string_view("media/\0x", 8),
                                     std::string_view("media/\0\0x", 9)};
    const MediaMeta::KeyLess less;
    // Both orders of each pair are compared, and each key with itself, where less must be false; a
    // map's ordering breaks without that.
    for (std::string_view a : keys) {
        for (std::string_view b : keys) {
            EXPECT_EQ(less(a, b), a < b) << '"' << a << "\" < \"" << b << '"';
        }
    }
}

// The caches must save allocations without ever giving a stale position, so the test counts
// allocations first and then inserts on both sides of the cached key.
TEST_F(MediaMetaTest, BeginIsCachedUntilASmallerKeyArrives) {
    ASSERT_TRUE(meta->SetValue("m", 1));
    auto first = meta->begin();
    const size_t before = TaluvoTest::AllocationCount();
    auto second = meta->begin();
    (void)meta->end();
    auto third = meta->end();
    EXPECT_EQ(TaluvoTest::AllocationCount() - before, 1u);  // only the first end() made its cache
    EXPECT_FALSE(first != second);
    const size_t afterEnd = TaluvoTest::AllocationCount();
    (void)meta->end();
    EXPECT_EQ(TaluvoTest::AllocationCount(), afterEnd);

    // "z" sorts after "m", so the first position stays right. "a" sorts before it, and a begin
    // cache that was not renewed would skip the new key.
    ASSERT_TRUE(meta->SetValue("z", 2));
    EXPECT_EQ(meta->begin().key(), "m");
    ASSERT_TRUE(meta->SetValue("a", 3));
    EXPECT_EQ(meta->begin().key(), "a");
    // The end taken before both insertions still equals a new one, so inserting keys does not
    // invalidate an end iterator that a caller holds.
    EXPECT_FALSE(meta->end() != third);
}

TEST_F(MediaMetaTest, IteratorWithoutPositionEqualsTheEnd) {
    MediaMeta::const_iterator none;
    EXPECT_FALSE(none.IsValid());
    EXPECT_FALSE(none != meta->end());
    EXPECT_FALSE(meta->end() != none);
    // The container needs a key here: while it is empty, begin equals end, and an iterator without
    // a position would equal both.
    ASSERT_TRUE(meta->SetValue("k", 1));
    EXPECT_TRUE(none != meta->begin());
    EXPECT_TRUE(meta->begin() != none);
    // Stepping or reading an iterator without a position is defined: it stays put and gives an
    // empty key and a null item instead of touching a map entry.
    ++none;
    EXPECT_EQ(none.key(), "");
    EXPECT_EQ(none.value(), nullptr);
    auto other = MediaMeta::Create();
    EXPECT_TRUE(meta->end() != other->end());  // the ends of two containers are two positions
}

TEST_F(MediaMetaTest, ItemsOutliveTheirContainerWhileShared) {
    ASSERT_TRUE(meta->SetValue("kept", std::string("value")));
    std::shared_ptr<MediaMeta::MetaItem> item = meta->begin().value();
    // This drops the sole owner of the container, which ends it at once; the item lives on through
    // the local shared pointer, value included.
    meta.reset();
    std::string out;
    EXPECT_TRUE(item->value.GetValue(out));
    EXPECT_EQ(out, "value");
}

TEST(MediaMetaReleaseTest, DestroyIgnoresNullAndReleasesBuffers) {
    // Null reaches Destroy in practice: a Create that runs out of memory can return a pointer that
    // holds null with Destroy as its deleter, and shared_ptr calls the deleter for null as well.
    MediaMeta::Destroy(nullptr);
    MediaMeta::MetaItem::Destroy(nullptr);
    auto item = MediaMeta::MetaItem::Create();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->type, META_TYPE_NONE);
    EXPECT_EQ(item->size, 0u);
    EXPECT_EQ(item->buffer, nullptr);
    // The type selects the path in Destroy: an item marked as a buffer has its buffer released
    // there, ahead of the item's destructor.
    item->type = META_TYPE_BUFFER;
    item->buffer.reset(new uint8_t[64]);
    item->size = 64;
    item.reset();  // leak checkers see the buffer released
}

TEST(MediaMetaKeysTest, AttributeKeyTexts) {
    // The texts are pinned exactly as spelled, since keys are matched by their bytes: one changed
    // letter and a lookup would miss a value stored under the earlier text.
    const std::pair<const char *, const char *> keys[] = {
        {MEDIA_ATTR_IS_QORV_SUPPORTED, "media/qorv-supported"},
        {MEDIA_ATTR_BUFFER_STORE_METADATA, "media/bufffer-store-metadata"},
        {MEDIA_ATTR_WIDTH, "media/width"},
        {MEDIA_ATTR_HEIGHT, "media/height"},
        {MEDIA_ATTR_VIDEO_COLOR_FORMAT, "media/color-format"},
        {MEDIA_ATTR_STRIDE, "media/stride"},
        {MEDIA_ATTR_VIDEO_DRIVER_FD, "media/driver-fd"},
    };
    for (const auto &key : keys) {
        EXPECT_STREQ(key.first, key.second);
    }
}

TEST(MediaMetaAcrossLibrariesTest, ValuesStoredByAHiddenLibraryReadBack) {
    auto meta = MediaMeta::Create();
    // The plugin's own code stores these values, so the reads below succeed only if both modules
    // identify each type in the same way.
    PluginFill(*meta);
    int number = 0;
    std::string text;
    MediaMeta::Fraction fraction;
    MediaMeta::Rect rect;
    std::shared_ptr<MediaMeta::MetaBase> object;
    EXPECT_TRUE(meta->GetValue("int", number));
    EXPECT_TRUE(meta->GetValue("text", text));
    EXPECT_TRUE(meta->GetValue("fraction", fraction));
    EXPECT_TRUE(meta->GetValue("rect", rect));
    // This one has to be an ASSERT because the object is dereferenced further down.
    ASSERT_TRUE(meta->GetValue("object", object));
    EXPECT_EQ(number, 42);
    EXPECT_EQ(text, "from plugin");
    EXPECT_EQ(fraction.numerator, 30000);
    EXPECT_EQ(rect.height, 4);
    EXPECT_EQ(std::static_pointer_cast<PluginObject>(object)->value, 7);

    // Now the other direction: the plugin reads what this program stored. number and text still
    // hold 42 and "from plugin", so the final checks also prove that PluginRead wrote to them.
    auto mine = MediaMeta::Create();
    ASSERT_TRUE(mine->SetValue("int", 9));
    ASSERT_TRUE(mine->SetValue("text", std::string("from test")));
    EXPECT_TRUE(PluginRead(*mine, number, text));
    EXPECT_EQ(number, 9);
    EXPECT_EQ(text, "from test");
}

// A type derived from the stored pointer's MetaBase, so that the printed name shows whether
// ToString reports the object's own type. The expected text takes the name from typeid, as its
// spelling depends on the compiler.
struct HeldObject : MediaMeta::MetaBase {};

// Fills meta with one key of every supported type, in the order they sort.
void FillEveryType(MediaMeta &meta) {
    // The letter prefixes make insertion order equal to sorted order, so this list and the
    // expected text can be compared row by row. The results are not checked here; a refused value
    // would show up as a missing entry in that text.
    meta.SetValue("a.bool", true);
    meta.SetValue("b.int8", static_cast<signed char>(-8));
    meta.SetValue("c.int16", static_cast<short>(-1600));
    meta.SetValue("d.int32", -32);
    meta.SetValue("e.int64", -6400000000L);
    // Has to print as the number 200, not as a character and not as -56, its reading as a signed
    // byte.
    meta.SetValue("f.uint8", static_cast<unsigned char>(200));
    meta.SetValue("g.uint16", static_cast<unsigned short>(65535));
    // Above the int32_t maximum of 2147483647; printed as signed it would come out as -294967296.
    // The next value, the largest of 64 bits, would likewise show as -1.
    meta.SetValue("h.uint32", 4000000000u);
    meta.SetValue("i.uint64", 18446744073709551615ul);
    meta.SetValue("j.float", 0.25f);
    meta.SetValue("k.double", 1e-7);
    meta.SetValue("l.pointer", reinterpret_cast<void *>(0x1234));
    // Covers both kinds of escaping: quotes get a backslash, and the newline becomes the four
    // characters \x0a, which keeps the text on one line.
    meta.SetValue("m.string", std::string("say \"hi\"\n"));
    // Six bytes over the 64 that ToString shows, so the text is cut and followed by dots and the
    // full length, 70 bytes.
    meta.SetValue("n.long-string", std::string(70, 'x'));
    meta.SetValue("o.fraction", MediaMeta::Fraction{30000, 1001});
    meta.SetValue("p.rect", MediaMeta::Rect{1, 2, 640, 480});
    meta.SetValue("q.object", std::shared_ptr<MediaMeta::MetaBase>(std::make_shared<HeldObject>()));
    // A null object pointer is a valid value: the key is stored with the object type and prints as
    // null.
    meta.SetValue("r.no-object", std::shared_ptr<MediaMeta::MetaBase>());
}

TEST_F(MediaMetaTest, ToStringShowsEveryKeyWithTypeAndValue) {
    FillEveryType(*meta);
    // The leading std::string makes each + a string concatenation; neighbouring literals are
    // joined by the compiler before that.
    const std::string expected = std::string("{") +
                                 "\"a.bool\": bool true, "
                                 "\"b.int8\": int8 -8, "
                                 "\"c.int16\": int16 -1600, "
                                 "\"d.int32\": int32 -32, "
                                 "\"e.int64\": int64 -6400000000, "
                                 "\"f.uint8\": uint8 200, "
                                 "\"g.uint16\": uint16 65535, "
                                 "\"h.uint32\": uint32 4000000000, "
                                 "\"i.uint64\": uint64 18446744073709551615, "
                                 "\"j.float\": float 0.25, "
                                 "\"k.double\": double 1e-07, "
                                 "\"l.pointer\": pointer 0x1234, "
                                 "\"m.string\": string \"say \\\"hi\\\"\\x0a\", "
                                 "\"n.long-string\": string \"" +
                                 std::string(64, 'x') +
                                 "\"... (70 bytes), "
                                 "\"o.fraction\": fraction 30000/1001, "
                                 "\"p.rect\": rect (1,2,640,480), "
                                 "\"q.object\": object " +
                                 typeid(HeldObject).name() +
                                 ", "
                                 "\"r.no-object\": object null}";
    EXPECT_EQ(meta->ToString(), expected);
    EXPECT_TRUE(Logs().empty());
}

TEST_F(MediaMetaTest, ToStringOfAnEmptyContainer) {
    EXPECT_EQ(meta->ToString(), "{}");
}

}  // namespace
