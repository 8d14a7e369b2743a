// How containers and items are owned, as a module outside the library sees it:
// the shared pointers' deleters are the classes' Destroy, the objects are of
// the classes themselves, the last owner releases in Destroy's order, and the
// records have the interface's sizes.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <typeinfo>

#include "AllocHooks.h"
#include "DeleterProbe.h"
#include "MediaMeta.h"

using namespace Vendor::Taluvo;
using TaluvoTest::LastAllocation;
using TaluvoTest::ScopedReleaseLog;

namespace {

using MetaItem = MediaMeta::MetaItem;

static_assert(sizeof(void *) != 8 || (sizeof(MediaLiteAny) == 8 && sizeof(MetaItem) == 40),
              "the records of the 64-bit interface");

// An item made by SetValue, as a module reaches it while iterating.
std::shared_ptr<MetaItem> StoredItem() {
    auto meta = MediaMeta::Create();
    EXPECT_TRUE(meta->SetValue("key", 1));
    return meta->begin().value();
}

// The deleter that this program's std::get_deleter finds on object, and the
// one that another module's finds (there), are both destroy.
template <typename T, typename Deleter>
void ExpectDeleter(const std::shared_ptr<T> &object, const Deleter *there, Deleter destroy) {
    ASSERT_NE(object, nullptr);
    const Deleter *here = std::get_deleter<Deleter>(object);
    ASSERT_NE(here, nullptr);
    ASSERT_NE(there, nullptr);
    EXPECT_EQ(*here, destroy);
    EXPECT_EQ(*there, destroy);
}

TEST(MediaMetaOwnershipTest, DeleterIsTheClassesDestroyForThisProgramAndAnotherModule) {
    const std::shared_ptr<MediaMeta> meta = MediaMeta::Create();
    ExpectDeleter(meta, ProbeMetaDeleter(meta), &MediaMeta::Destroy);
    const std::shared_ptr<MetaItem> items[] = {MetaItem::Create(), StoredItem()};
    for (const std::shared_ptr<MetaItem> &item : items) {
        ExpectDeleter(item, ProbeItemDeleter(item), &MetaItem::Destroy);
    }
}

TEST(MediaMetaOwnershipTest, ObjectsAreOfTheClassesThemselves) {
    const std::shared_ptr<MediaMeta> meta = MediaMeta::Create();
    ASSERT_NE(meta, nullptr);
    const MediaMeta &container = *meta;
    EXPECT_TRUE(typeid(container) == typeid(MediaMeta)) << typeid(container).name();
    EXPECT_TRUE(ProbeIsExactlyMediaMeta(container));
    const std::shared_ptr<MetaItem> item = StoredItem();
    const MetaItem &entry = *item;
    EXPECT_TRUE(typeid(entry) == typeid(MetaItem)) << typeid(entry).name();
    EXPECT_TRUE(ProbeIsExactlyMetaItem(entry));
}

// The items go first, then the destructor releases the end-iterator cache, the
// begin-iterator cache and the (empty) map, and then the block of the
// container and its ownership record.
TEST(MediaMetaOwnershipTest, LastOwnerReleasesTheContainerInDestroysOrder) {
    std::shared_ptr<MediaMeta> meta = MediaMeta::Create();
    const void *container = LastAllocation();
    ASSERT_TRUE(meta->SetValue("key", 1));
    const void *item = LastAllocation();  // the item's holder, which goes with the item
    (void)meta->begin();
    const void *beginCache = LastAllocation();
    (void)meta->end();
    const void *endCache = LastAllocation();

    ScopedReleaseLog log;
    meta.reset();
    const size_t itemAt = log.PositionOf(item);
    ASSERT_NE(itemAt, ScopedReleaseLog::NOT_RELEASED);
    EXPECT_LT(itemAt, log.PositionOf(endCache));
    EXPECT_LT(log.PositionOf(endCache), log.PositionOf(beginCache));
    EXPECT_LT(log.PositionOf(beginCache), log.PositionOf(container));
    EXPECT_NE(log.PositionOf(container), ScopedReleaseLog::NOT_RELEASED);
}

// The last owner ends the container at once; the block it shares with its
// ownership record stays while a weak pointer still needs the record.
TEST(MediaMetaOwnershipTest, WeakPointerKeepsOnlyTheBlock) {
    std::shared_ptr<MediaMeta> meta = MediaMeta::Create();
    const void *block = LastAllocation();
    ASSERT_TRUE(meta->SetValue("key", 1));
    const void *holder = LastAllocation();
    std::weak_ptr<MediaMeta> watcher = meta;

    ScopedReleaseLog log;
    meta.reset();
    EXPECT_TRUE(watcher.expired());
    EXPECT_NE(log.PositionOf(holder), ScopedReleaseLog::NOT_RELEASED);
    EXPECT_EQ(log.PositionOf(block), ScopedReleaseLog::NOT_RELEASED);
    watcher.reset();
    EXPECT_NE(log.PositionOf(block), ScopedReleaseLog::NOT_RELEASED);
}

// Destroy releases the buffer of a type 14 item before the item's destructor
// releases the holder; the buffer of any other item goes with the item, after
// the holder. The block of the item and its record goes last.
TEST(MediaMetaOwnershipTest, LastOwnerReleasesAnItemInDestroysOrder) {
    struct Case {
        const char *name;
        int32_t type;
        bool bufferFirst;
    };
    const Case cases[] = {
        {"buffer item", META_TYPE_BUFFER, true},
        {"string item", META_TYPE_STRING, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<MetaItem> item = MetaItem::Create();
        ASSERT_NE(item, nullptr);
        const void *object = LastAllocation();
        item->type = c.type;
        item->buffer.reset(new uint8_t[64]);
        item->size = 64;
        const void *buffer = item->buffer.get();
        ASSERT_TRUE(item->value.SetValue(7));
        const void *holder = LastAllocation();

        ScopedReleaseLog log;
        item.reset();
        const size_t bufferAt = log.PositionOf(buffer);
        const size_t holderAt = log.PositionOf(holder);
        ASSERT_NE(bufferAt, ScopedReleaseLog::NOT_RELEASED);
        ASSERT_NE(holderAt, ScopedReleaseLog::NOT_RELEASED);
        EXPECT_EQ(bufferAt < holderAt, c.bufferFirst);
        ASSERT_NE(log.PositionOf(object), ScopedReleaseLog::NOT_RELEASED);
        EXPECT_LT(std::max(bufferAt, holderAt), log.PositionOf(object));
    }
}

// Every allocation of Create failing in turn: the block of the object and its
// ownership record is the only one, and without it Create gives a pointer that
// holds null (with Destroy as its deleter, or empty when even that pointer's
// record cannot be had); nothing throws and nothing stays allocated.
TEST(MediaMetaOwnershipTest, CreateUnderExhaustionHoldsNullAndNeverThrows) {
    struct Case {
        const char *name;
        std::function<bool()> createsNull;  // false when what it made holds an object
    };
    const Case cases[] = {
        {"container",
         [] {
             std::shared_ptr<MediaMeta> meta = MediaMeta::Create();
             const MetaDeleter *deleter = std::get_deleter<MetaDeleter>(meta);
             EXPECT_TRUE(deleter == nullptr || *deleter == &MediaMeta::Destroy);
             return meta == nullptr;
         }},
        {"item",
         [] {
             std::shared_ptr<MetaItem> item = MetaItem::Create();
             const ItemDeleter *deleter = std::get_deleter<ItemDeleter>(item);
             EXPECT_TRUE(deleter == nullptr || *deleter == &MetaItem::Destroy);
             return item == nullptr;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        size_t nulls = 0;
        const size_t liveBefore = TaluvoTest::LiveAllocatedBytes();
        const size_t runs = TaluvoTest::SweepAllocationFailures(
            [&] { nulls += c.createsNull() ? 1u : 0u; },
            [&](bool) { EXPECT_EQ(TaluvoTest::LiveAllocatedBytes(), liveBefore); });
        EXPECT_EQ(runs, 2u);  // the block, then none
        EXPECT_EQ(nulls, 1u);
    }
}

}  // namespace
