#define VIDEO_LOG_TAG "MediaMeta"
#include "MediaMeta.h"

#include <array>

namespace Vendor {
namespace Taluvo {

MediaRefBase::~MediaRefBase() = default;
MediaMeta::MetaBase::~MetaBase() = default;
MediaMeta::MetaItem::~MetaItem() = default;
MediaMeta::~MediaMeta() = default;

namespace {
// A shared pointer that owns object (null or not) and releases it through
// destroy, its deleter. When its ownership record cannot be allocated, destroy
// has released the object and the result holds null.
template <typename T>
std::shared_ptr<T> OwnedThrough(T *object, void (*destroy)(T *)) noexcept {
    try {
        return std::shared_ptr<T>(object, destroy);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}
}  // namespace

std::shared_ptr<MediaMeta::MetaItem> MediaMeta::MetaItem::Create() {
    return OwnedThrough(new (std::nothrow) MetaItem(), &MetaItem::Destroy);
}

void MediaMeta::MetaItem::Destroy(MetaItem *item) {
    if (item == nullptr) {
        return;
    }
    if (item->type == META_TYPE_BUFFER) {
        item->buffer.reset();
        item->size = 0;
    }
    delete item;  // the destructor releases the holder
}

std::shared_ptr<MediaMeta> MediaMeta::Create() {
    return OwnedThrough(new (std::nothrow) MediaMeta(), &MediaMeta::Destroy);
}

void MediaMeta::Destroy(MediaMeta *meta) {
    if (meta == nullptr) {
        return;
    }
    meta->mItems.clear();
    delete meta;  // the destructor releases the end and begin caches, then the empty map
}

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
