#define VIDEO_LOG_TAG "MediaMeta"
#include "MediaMeta.h"

#include <array>
#include <cstddef>
#include <memory>
#include <new>
#include <string>
#include <tuple>
#include <typeinfo>

namespace Vendor {
namespace Taluvo {

MediaRefBase::~MediaRefBase() = default;
MediaMeta::MetaBase::~MetaBase() = default;
MediaMeta::MetaItem::~MetaItem() = default;
MediaMeta::~MediaMeta() = default;

namespace {
// Room at the front of a Create block for the shared pointer's ownership
// record (a function-pointer deleter and a one-pointer allocator: 40 bytes on
// libstdc++, 48 on libc++), keeping the object behind it aligned.
constexpr size_t RECORD_ROOM = 48;
static_assert(RECORD_ROOM % alignof(std::max_align_t) == 0);

// The allocator given to the shared pointer with the deleter: the record is
// made in the front of the block that Create already holds, and the block goes
// when the record ends (after the deleter has ended the object).
template <typename U>
class BlockRecordAllocator {
public:
    using value_type = U;

    explicit BlockRecordAllocator(void *block) noexcept : mBlock(block) {}
    template <typename V>
    BlockRecordAllocator(const BlockRecordAllocator<V> &other) noexcept : mBlock(other.mBlock) {}

    U *allocate(size_t count) noexcept {
        static_assert(sizeof(U) <= RECORD_ROOM && alignof(U) <= alignof(std::max_align_t),
                      "the ownership record fits in front of the object");
        (void)count;  // one record
        return static_cast<U *>(mBlock);
    }
    void deallocate(U *, size_t) noexcept { ::operator delete(mBlock); }

    template <typename V>
    bool operator==(const BlockRecordAllocator<V> &other) const noexcept {
        return mBlock == other.mBlock;
    }
    template <typename V>
    bool operator!=(const BlockRecordAllocator<V> &other) const noexcept {
        return mBlock != other.mBlock;
    }

private:
    template <typename V>
    friend class BlockRecordAllocator;
    void *mBlock;
};

// A block for a T and its ownership record, and room bytes after the T;
// null when memory is exhausted.
template <typename T>
void *NewBlock(size_t room = 0) noexcept {
    return ::operator new(RECORD_ROOM + sizeof(T) + room, std::nothrow);
}

// Room behind an item for the holder of its first value: the holders of
// numbers, pointers, fractions, rectangles, objects and (on libc++) strings
// fit. With it the item's block stays within the sizes that glibc's allocator
// frees without its arena's lock (128 bytes with its header), which matters
// when the worker of a message thread frees what posters allocated.
constexpr size_t HOLDER_ROOM = 32;

// A holder made in its item's block. Deleting it, by the holder's virtual
// destructor from whichever module's code, ends the value and gives nothing
// back: the block goes with the item's ownership record, after the item.
// A type of this file alone, so that no other module's copy of it stands in.
template <typename T>
class InBlockHolder final : public MediaLiteAny::Holder<T> {
public:
    InBlockHolder() = default;
    static void operator delete(void *) noexcept {}
};

// to = from; false when the copy runs out of memory. The library's reads and
// stores call this directly, not through CopyValue's exported entry (a call
// more, through the procedure linkage table).
template <typename T>
bool Assign(const T &from, T &to) noexcept {
    try {
        to = from;
        return true;
    } catch (const std::bad_alloc &) {
        return false;
    }
}

// Where the object of a Create block goes.
void *ObjectPlace(void *block) noexcept {
    return static_cast<unsigned char *>(block) + RECORD_ROOM;
}

// The shared pointer of Create: object (null when its block could not be
// had) released through destroy, its deleter. A null object gets a record of
// its own; when even that cannot be allocated the result is empty.
template <typename T>
std::shared_ptr<T> OwnedThrough(void *block, T *object, void (*destroy)(T *)) noexcept {
    if (object != nullptr) {
        return std::shared_ptr<T>(object, destroy, BlockRecordAllocator<T>(block));  // allocates nothing
    }
    try {
        return std::shared_ptr<T>(nullptr, destroy);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}
}  // namespace

std::shared_ptr<MediaMeta::MetaItem> MediaMeta::MetaItem::Create() {
    void *block = NewBlock<MetaItem>();
    return OwnedThrough(block, block == nullptr ? nullptr : new (ObjectPlace(block)) MetaItem(),
                        &MetaItem::Destroy);
}

void MediaMeta::MetaItem::Destroy(MetaItem *item) {
    if (item == nullptr) {
        return;
    }
    if (item->type == META_TYPE_BUFFER) {
        item->buffer.reset();
        item->size = 0;
    }
    item->~MetaItem();  // releases the holder; the block goes with the ownership record
}

std::shared_ptr<MediaMeta> MediaMeta::Create() {
    void *block = NewBlock<MediaMeta>();
    return OwnedThrough(block, block == nullptr ? nullptr : new (ObjectPlace(block)) MediaMeta(),
                        &MediaMeta::Destroy);
}

void MediaMeta::Destroy(MediaMeta *meta) {
    if (meta == nullptr) {
        return;
    }
    meta->mItems.clear();
    // Releases the end and begin caches, then the empty map; the block goes
    // with the ownership record.
    meta->~MediaMeta();
}

bool MediaLiteAny::CopyValue(const std::string &from, std::string &to) {
    return Assign(from, to);
}

template <typename T>
bool MediaMeta::AddItem(const char *key, const T &value) {
    if constexpr (sizeof(InBlockHolder<T>) > HOLDER_ROOM || alignof(InBlockHolder<T>) > alignof(void *)) {
        MetaItem *item = AddItem(key, META_TYPE_OF<T>);  // a holder of its own on the heap
        return item != nullptr && item->value.StoreHeld(value);
    }
    void *block = NewBlock<MetaItem>(HOLDER_ROOM);
    std::shared_ptr<MetaItem> item = OwnedThrough(
        block, block == nullptr ? nullptr : new (ObjectPlace(block)) MetaItem(), &MetaItem::Destroy);
    if (item == nullptr) {
        return false;
    }
    item->type = META_TYPE_OF<T>;
    // Value-initialised, then assigned: a copy that fails leaves the item
    // without a value, and it is not entered.
    void *room = static_cast<unsigned char *>(ObjectPlace(block)) + sizeof(MetaItem);
    item->value.mHolder = new (room) InBlockHolder<T>();
    if (!Assign(value, static_cast<InBlockHolder<T> *>(item->value.mHolder)->mValue)) {
        return false;
    }
    try {
        return mItems.emplace(key, std::move(item)).second;
    } catch (const std::bad_alloc &) {  // the key text or the map entry
        return false;
    }
}

namespace {
// The value in holder when this library made the holder for a T (in an item's
// block or on the heap): known by its class's identity object, without a call
// or the comparison by name that holders from other modules' code need; null
// for any other holder.
template <typename T>
T *ValueMadeHere(MediaLiteAny::DataHolder *holder) {
    if (holder == nullptr) {
        return nullptr;
    }
    const std::type_info &made = typeid(*holder);
    if (&made != &typeid(InBlockHolder<T>) && &made != &typeid(MediaLiteAny::Holder<T>)) {
        return nullptr;
    }
    return &static_cast<MediaLiteAny::Holder<T> *>(holder)->mValue;
}
}  // namespace

template <typename T>
bool MediaLiteAny::StoreSupported(const T &value) {
    if (T *held = ValueMadeHere<T>(mHolder)) {
        return Assign(value, *held);
    }
    return StoreHeld(value);
}

template <typename T>
bool MediaLiteAny::LoadSupported(T &value) const {
    if (const T *held = ValueMadeHere<T>(mHolder)) {
        return Assign(*held, value);
    }
    // A holder that other modules' code made, known by its type's name: out
    // of line, so that the read above saves no registers.
    struct ByName {
        [[gnu::noinline]] static bool Load(const MediaLiteAny &any, T &to) { return any.LoadHeld(to); }
    };
    return ByName::Load(*this, value);
}

template <typename T>
bool MediaMeta::StoreValue(const char *key, const T &value) {
    auto found = mItems.find(std::string_view(key));
    if (found == mItems.end()) {
        return AddItem(key, value);
    }
    MetaItem &item = *found->second;
    if (item.type != META_TYPE_OF<T>) {
        return false;
    }
    return item.value.StoreSupported(value);
}

// The library's stores and reads of each supported type, in the order of
// SupportedMetaTypes (a parameter's type is written after Type, so that it
// reads "void * const &").
#define TALUVO_INSTANTIATE_STORES_AND_READS(Type)                  \
    template bool MediaLiteAny::StoreSupported(Type const &value); \
    template bool MediaLiteAny::LoadSupported(Type &value) const;  \
    template bool MediaMeta::StoreValue(const char *key, Type const &value);
TALUVO_INSTANTIATE_STORES_AND_READS(bool)
TALUVO_INSTANTIATE_STORES_AND_READS(signed char)
TALUVO_INSTANTIATE_STORES_AND_READS(unsigned char)
TALUVO_INSTANTIATE_STORES_AND_READS(short)
TALUVO_INSTANTIATE_STORES_AND_READS(unsigned short)
TALUVO_INSTANTIATE_STORES_AND_READS(int)
TALUVO_INSTANTIATE_STORES_AND_READS(unsigned int)
TALUVO_INSTANTIATE_STORES_AND_READS(long)
TALUVO_INSTANTIATE_STORES_AND_READS(unsigned long)
TALUVO_INSTANTIATE_STORES_AND_READS(float)
TALUVO_INSTANTIATE_STORES_AND_READS(double)
TALUVO_INSTANTIATE_STORES_AND_READS(void *)
TALUVO_INSTANTIATE_STORES_AND_READS(std::string)
TALUVO_INSTANTIATE_STORES_AND_READS(MediaMeta::Fraction)
TALUVO_INSTANTIATE_STORES_AND_READS(MediaMeta::Rect)
TALUVO_INSTANTIATE_STORES_AND_READS(std::shared_ptr<MediaMeta::MetaBase>)
static_assert(std::tuple_size_v<SupportedMetaTypes> == 16,
              "a store and a read above for each supported type");
#undef TALUVO_INSTANTIATE_STORES_AND_READS

MediaMeta::MetaItem *MediaMeta::AddItem(const char *key, MetaType type) {
    std::shared_ptr<MetaItem> item = MetaItem::Create();
    if (item == nullptr) {
        return nullptr;
    }
    item->type = type;
    try {
        return mItems.emplace(key, std::move(item)).first->second.get();
    } catch (const std::bad_alloc &) {  // the key text or the map entry
        return nullptr;
    }
}

bool MediaMeta::ContainsKey(const char *key) const {
    return key != nullptr && mItems.find(std::string_view(key)) != mItems.end();
}

namespace {

struct MetaTypeRowIdentity {
    const std::type_info *type;
    MetaType number;
};

template <typename... Rows>
constexpr std::array<MetaTypeRowIdentity, sizeof...(Rows)> RowIdentities(const std::tuple<Rows...> *) {
    return {{{&typeid(typename Rows::Type), Rows::NUMBER}...}};
}

// The supported-type table by run-time identity. Referring to each identity
// object also makes the library define, and export, the type information of
// Fraction and Rect in every build type: a module that catches one or compares
// identities where the runtime compares addresses (libc++) binds to it.
constexpr auto META_TYPE_ROWS = RowIdentities(static_cast<const SupportedMetaTypes *>(nullptr));

}  // namespace

MetaType MediaMeta::GetMetaType(const std::type_info &type) const {
    for (const MetaTypeRowIdentity &row : META_TYPE_ROWS) {
        if (IsSameTypeName(*row.type, type)) {
            return row.number;
        }
    }
    return META_TYPE_NONE;
}

MediaMeta::const_iterator MediaMeta::begin() const {
    if (mBeginIterator != nullptr && mBeginIterator->mPos == mItems.begin()) {
        return *mBeginIterator;
    }
    mBeginIterator = MakeSharedNoThrow<const_iterator>(const_iterator(&mItems, mItems.begin()));
    CHECK_NULL_RETURN_VAL(mBeginIterator, const_iterator());
    return *mBeginIterator;
}

MediaMeta::const_iterator MediaMeta::end() const {
    if (mEndIterator != nullptr) {
        return *mEndIterator;
    }
    mEndIterator = MakeSharedNoThrow<const_iterator>(const_iterator(&mItems, mItems.end()));
    CHECK_NULL_RETURN_VAL(mEndIterator, const_iterator());
    return *mEndIterator;
}

MediaMeta::const_iterator &MediaMeta::const_iterator::operator++() {
    if (!AtEnd()) {
        ++mPos;
    }
    return *this;
}

bool MediaMeta::const_iterator::operator!=(const const_iterator &other) const {
    if (mMap == nullptr || other.mMap == nullptr) {
        // A position-less iterator stands for the end position.
        return !(AtEnd() && other.AtEnd());
    }
    return mMap != other.mMap || mPos != other.mPos;
}

const std::string &MediaMeta::const_iterator::key() const {
    static const std::string NO_KEY;
    return AtEnd() ? NO_KEY : mPos->first;
}

const std::shared_ptr<MediaMeta::MetaItem> &MediaMeta::const_iterator::value() const {
    static const std::shared_ptr<MetaItem> NO_ITEM;
    return AtEnd() ? NO_ITEM : mPos->second;
}

}  // namespace Taluvo
}  // namespace Vendor
