#include <gtest/gtest.h>

#include <functional>

#include "AllocHooks.h"
#include "LocalTypeStore.h"
#include "MediaMeta.h"

using namespace Vendor::Taluvo;

namespace {

struct Derived : MediaMeta::MetaBase {};

// Same name as the local type of LocalTypeStore.cpp, another type.
struct Local {
    int number;
};

// The number the container finds at run time, which must be the one the typed
// accessors take at compile time.
template <typename T>
MetaType TypeNumber() {
    auto meta = MediaMeta::Create();
    const MetaType number = meta->GetMetaType(typeid(T));
    EXPECT_EQ(number, META_TYPE_OF<T>) << typeid(T).name();
    return number;
}

TEST(MetaTypeTest, SupportedTypesHaveTheirNumbers) {
    const std::pair<MetaType, MetaType> cases[] = {
        {TypeNumber<bool>(), META_TYPE_BOOL},
        {TypeNumber<signed char>(), META_TYPE_INT8},
        {TypeNumber<unsigned char>(), META_TYPE_UINT8},
        {TypeNumber<short>(), META_TYPE_INT16},
        {TypeNumber<unsigned short>(), META_TYPE_UINT16},
        {TypeNumber<int>(), META_TYPE_INT32},
        {TypeNumber<unsigned int>(), META_TYPE_UINT32},
        {TypeNumber<long>(), META_TYPE_INT64},
        {TypeNumber<unsigned long>(), META_TYPE_UINT64},
        {TypeNumber<float>(), META_TYPE_FLOAT},
        {TypeNumber<double>(), META_TYPE_DOUBLE},
        {TypeNumber<void *>(), META_TYPE_POINTER},
        {TypeNumber<std::string>(), META_TYPE_STRING},
        {TypeNumber<MediaMeta::Fraction>(), META_TYPE_FRACTION},
        {TypeNumber<MediaMeta::Rect>(), META_TYPE_RECT},
        {TypeNumber<std::shared_ptr<MediaMeta::MetaBase>>(), META_TYPE_OBJECT},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(cases[i].first, cases[i].second) << "row " << i + 1;
    }
    EXPECT_EQ(META_TYPE_STRING, 13);
    EXPECT_EQ(META_TYPE_OBJECT, 17);
}

TEST(MetaTypeTest, LookalikeTypesAreNotSupported) {
    const MetaType unsupported[] = {
        TypeNumber<char>(),
        TypeNumber<long long>(),
        TypeNumber<unsigned long long>(),
        TypeNumber<char *>(),
        TypeNumber<const char *>(),
        TypeNumber<int *>(),
        TypeNumber<std::shared_ptr<Derived>>(),
        TypeNumber<const void *>(),
    };
    for (MetaType number : unsupported) {
        EXPECT_EQ(number, META_TYPE_NONE);
    }
}

TEST(MediaLiteAnyTest, HandsOutTheValueOnlyAsItsOwnType) {
    MediaLiteAny any;
    int out = -5;
    std::string text = "unchanged";
    EXPECT_FALSE(any.GetValue(out));
    EXPECT_FALSE(any.GetValue(text));

    ASSERT_TRUE(any.SetValue(17));
    unsigned int asUnsigned = 99;
    EXPECT_FALSE(any.GetValue(asUnsigned));
    EXPECT_EQ(asUnsigned, 99u);
    EXPECT_TRUE(any.GetValue(out));
    EXPECT_EQ(out, 17);

    ASSERT_TRUE(any.SetValue(std::string("now a string")));
    out = -5;
    EXPECT_FALSE(any.GetValue(out));
    EXPECT_EQ(out, -5);
    EXPECT_TRUE(any.GetValue(text));
    EXPECT_EQ(text, "now a string");
}

TEST(MediaLiteAnyTest, SameNamedLocalTypesOfTwoFilesAreDifferentTypes) {
    MediaLiteAny any;
    StoreLocalOfAnotherFile(any);
    Local mine{7};
    EXPECT_FALSE(any.GetValue(mine));
    EXPECT_EQ(mine.number, 7);

    ASSERT_TRUE(any.SetValue(Local{9}));
    EXPECT_TRUE(any.GetValue(mine));
    EXPECT_EQ(mine.number, 9);
}

// Small trivially copyable values are kept inside the holder; the rest on the
// heap. Every change of kind keeps the value and its type, and frees the old one.
TEST(MediaLiteAnyTest, SmallTriviallyCopyableValuesAllocateNothing) {
    MediaLiteAny any;
    struct Step {
        const char *name;
        std::function<bool()> set;
        size_t allocations;
    };
    const MediaMeta::Rect rect{1, 2, 3, 4};
    const Step steps[] = {
        {"int", [&] { return any.SetValue(17); }, 0},
        {"int again", [&] { return any.SetValue(18); }, 0},
        // The text, the holder and the holder's copy of the text.
        {"string", [&] { return any.SetValue(std::string(40, 'x')); }, 3},
        {"rect", [&] { return any.SetValue(rect); }, 0},
        {"object",
         [&] { return any.SetValue(std::shared_ptr<MediaMeta::MetaBase>(std::make_shared<Derived>())); }, 2},
        {"double", [&] { return any.SetValue(2.5); }, 0},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        const size_t before = TaluvoTest::AllocationCount();
        ASSERT_TRUE(step.set());
        EXPECT_EQ(TaluvoTest::AllocationCount() - before, step.allocations);
    }
    double value = 0;
    EXPECT_TRUE(any.GetValue(value));
    EXPECT_EQ(value, 2.5);
    MediaMeta::Rect asRect{};
    EXPECT_FALSE(any.GetValue(asRect));

    ASSERT_TRUE(any.SetValue(rect));
    EXPECT_TRUE(any.GetValue(asRect));
    EXPECT_EQ(asRect.width, 3);
    EXPECT_EQ(asRect.height, 4);
}

}  // namespace
