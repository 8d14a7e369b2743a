#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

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

// Every number as the literal other modules store and compare: a renumbered
// enumerator fails here. found is the number the container finds for the
// row's value type (none for 0 and 14, which no value type maps to).
TEST(MetaTypeTest, NumbersAreThePublishedOnes) {
    struct Case {
        const char *name;
        MetaType enumerator;
        int32_t number;
        MetaType (*found)();
    };
    const Case cases[] = {
        {"none", META_TYPE_NONE, 0, nullptr},
        {"bool", META_TYPE_BOOL, 1, &TypeNumber<bool>},
        {"signed char", META_TYPE_INT8, 2, &TypeNumber<signed char>},
        {"short", META_TYPE_INT16, 3, &TypeNumber<short>},
        {"int", META_TYPE_INT32, 4, &TypeNumber<int>},
        {"long", META_TYPE_INT64, 5, &TypeNumber<long>},
        {"unsigned char", META_TYPE_UINT8, 6, &TypeNumber<unsigned char>},
        {"unsigned short", META_TYPE_UINT16, 7, &TypeNumber<unsigned short>},
        {"unsigned int", META_TYPE_UINT32, 8, &TypeNumber<unsigned int>},
        {"unsigned long", META_TYPE_UINT64, 9, &TypeNumber<unsigned long>},
        {"float", META_TYPE_FLOAT, 10, &TypeNumber<float>},
        {"double", META_TYPE_DOUBLE, 11, &TypeNumber<double>},
        {"void*", META_TYPE_POINTER, 12, &TypeNumber<void *>},
        {"std::string", META_TYPE_STRING, 13, &TypeNumber<std::string>},
        {"buffer", META_TYPE_BUFFER, 14, nullptr},
        {"Fraction", META_TYPE_FRACTION, 15, &TypeNumber<MediaMeta::Fraction>},
        {"Rect", META_TYPE_RECT, 16, &TypeNumber<MediaMeta::Rect>},
        {"shared_ptr<MetaBase>", META_TYPE_OBJECT, 17, &TypeNumber<std::shared_ptr<MediaMeta::MetaBase>>},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(static_cast<int32_t>(c.enumerator), c.number) << c.name;
        if (c.found != nullptr) {
            EXPECT_EQ(static_cast<int32_t>(c.found()), c.number) << c.name;
        }
    }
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

// Every value of a new type gets a holder of its own on the heap, in which it
// is copied, and the old holder goes (leak checkers see it); a value of the
// held type is assigned in place. Every change keeps the value and its type.
TEST(MediaLiteAnyTest, EachTypeIsHeldInAHolderOfItsOwnAndItsNextValueInPlace) {
    MediaLiteAny any;
    struct Step {
        const char *name;
        std::function<bool()> set;
        size_t allocations;
    };
    const MediaMeta::Rect rect{1, 2, 3, 4};
    const Step steps[] = {
        {"int", [&] { return any.SetValue(17); }, 1},
        {"int again", [&] { return any.SetValue(18); }, 0},
        // The text, the holder and the holder's copy of the text.
        {"string", [&] { return any.SetValue(std::string(40, 'x')); }, 3},
        // The text alone: the held one has room for it.
        {"string again", [&] { return any.SetValue(std::string(30, 'y')); }, 1},
        {"rect", [&] { return any.SetValue(rect); }, 1},
        // The object with its record, and the holder.
        {"object",
         [&] { return any.SetValue(std::shared_ptr<MediaMeta::MetaBase>(std::make_shared<Derived>())); }, 2},
        {"double", [&] { return any.SetValue(2.5); }, 1},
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

static long gTwinRead = 0;

// Same name and signature as the static function of LocalTypeStore.cpp, whose
// local type of the same name is another type. Stores a Twin, or reads the
// stored one into gTwinRead.
static bool StaticFunctionLocal(MediaLiteAny &any, bool store) {
    struct Twin {
        long number;
    };
    if (store) {
        return any.SetValue(Twin{9});
    }
    Twin value{7};
    const bool found = any.GetValue(value);
    gTwinRead = value.number;
    return found;
}

static const std::type_info &StaticLocal() {
    struct Inner {};
    return typeid(Inner);
}

static const std::type_info &StaticLambda() {
    auto lambda = [] {};
    return typeid(lambda);
}

namespace Scope {
static const std::type_info &StaticLocalInNamespace() {
    struct Inner {};
    return typeid(Inner);
}
}  // namespace Scope

[[maybe_unused]] static struct { int field; } gUnnamed;

// Types of external linkage whose names come near the marks of internal ones.
namespace ExternalScope {
struct Plain {};
struct XL5 {};
enum class Kind { ONE, TWO };
template <Kind K>
struct ByKind {};
template <int N>
struct ByNumber {};
struct Outer {
    static const std::type_info &MemberLocal() {
        struct Inner {};
        return typeid(Inner);
    }
};
inline const std::type_info &InlineLocal() {
    struct Inner {};
    return typeid(Inner);
}
}  // namespace ExternalScope

namespace {

enum class Choice { FIRST, SECOND };
template <Choice C>
struct ByChoice {};
struct Outer {
    static const std::type_info &MemberLocal() {
        struct Inner {};
        return typeid(Inner);
    }
};

TEST(MediaLiteAnyTest, SameNamedTypesOfTwoStaticFunctionsAreDifferentTypes) {
    MediaLiteAny any;
    StoreStaticFunctionLocalOfAnotherFile(any);
    EXPECT_FALSE(StaticFunctionLocal(any, false));
    EXPECT_EQ(gTwinRead, 7) << "another file's string read as a number";

    ASSERT_TRUE(StaticFunctionLocal(any, true));
    EXPECT_TRUE(StaticFunctionLocal(any, false));
    EXPECT_EQ(gTwinRead, 9);
}

// The names this compiler gives each form of type, read for their linkage.
TEST(TypeIdentityTest, NameShowsInternalLinkageOfEachForm) {
    struct Case {
        const char *form;
        const std::type_info &type;
        bool internal;
    };
    const Case cases[] = {
        {"type in an anonymous namespace", typeid(Local), true},
        {"template of such a type", typeid(std::vector<Local>), true},
        {"enumerator of such an enumeration", typeid(ByChoice<Choice::SECOND>), true},
        {"local type of a member there", Outer::MemberLocal(), true},
        {"local type of a static function", StaticLocal(), true},
        {"local type of a static function in a namespace", Scope::StaticLocalInNamespace(), true},
        {"lambda of a static function", StaticLambda(), true},
        {"unnamed type of a static variable", typeid(gUnnamed), true},
        {"plain type", typeid(ExternalScope::Plain), false},
        {"type named like a mark", typeid(ExternalScope::XL5), false},
        {"enumerator as template argument", typeid(ExternalScope::ByKind<ExternalScope::Kind::TWO>), false},
        {"negative number as template argument", typeid(ExternalScope::ByNumber<-3>), false},
        {"local type of a member function", ExternalScope::Outer::MemberLocal(), false},
        {"local type of an inline function", ExternalScope::InlineLocal(), false},
        {"standard template", typeid(std::vector<std::pair<int, std::string>>), false},
        {"library type", typeid(MediaMeta::Fraction), false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(detail::NameShowsInternalLinkage(c.type.name()), c.internal)
            << c.form << ": " << c.type.name();
    }
}

}  // namespace
