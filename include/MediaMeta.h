// Typed key/value metadata container in which the codec service's modules pass
// parameters, attributes and messages to one another.
#ifndef TALUVO_MEDIA_META_H
#define TALUVO_MEDIA_META_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <utility>

#include "TaluvoExport.h"
#include "VideoLog.h"

namespace Vendor {
namespace Taluvo {

// Numbers of the supported value types; 14 is the item-owned buffer, which no
// value type maps to, and 0 means "not supported".
enum MetaType : int32_t {
    META_TYPE_NONE = 0,
    META_TYPE_BOOL = 1,
    META_TYPE_INT8 = 2,
    META_TYPE_INT16 = 3,
    META_TYPE_INT32 = 4,
    META_TYPE_INT64 = 5,
    META_TYPE_UINT8 = 6,
    META_TYPE_UINT16 = 7,
    META_TYPE_UINT32 = 8,
    META_TYPE_UINT64 = 9,
    META_TYPE_FLOAT = 10,
    META_TYPE_DOUBLE = 11,
    META_TYPE_POINTER = 12,
    META_TYPE_STRING = 13,
    META_TYPE_BUFFER = 14,
    META_TYPE_FRACTION = 15,
    META_TYPE_RECT = 16,
    META_TYPE_OBJECT = 17,
};

namespace detail {
// Whether a type's name text (the Itanium mangling that gcc and clang share)
// shows internal linkage; IsSameTypeName's helper, not for other use.
TALUVO_EXPORT bool NameShowsInternalLinkage(const char *name);
}  // namespace detail

// Type identities are equal when they are one object, or when their name texts
// are equal and the type has external linkage: identities of one type that come
// from different shared libraries (hidden visibility) still match. A type of
// internal linkage (in an anonymous namespace, or local to a static function)
// matches only its very own identity, since same-named ones of other files are
// other types. Its linkage is taken from what the runtime records: libstdc++
// keeps a '*' in front of the raw name of such a type when gcc compiled it, and
// its own comparison then refuses another object. libc++ compares identities
// by address alone and records nothing about linkage, and clang marks no name,
// so for those the name text's mangling decides (detail::NameShowsInternalLinkage:
// a name in an anonymous namespace, a static function or variable that a local
// type or lambda belongs to, or an unnamed type that the compiler numbered).
// Limit: a type of internal linkage whose mangled name shows none of those
// marks is matched by its text, as a type of external linkage is.
// \param a, b the identities
// \return true when they stand for one type, as above
inline bool IsSameTypeName(const std::type_info &a, const std::type_info &b) {
    if (&a == &b) {
        return true;
    }
    if (std::strcmp(a.name(), b.name()) != 0) {
        return false;
    }
#if defined(__GLIBCXX__) && !__GXX_MERGED_TYPEINFO_NAMES
    if (!(a == b && b == a)) {  // equal texts, but the runtime knows a name as internal
        return false;
    }
#endif
    return !detail::NameShowsInternalLinkage(a.name());
}

namespace detail {
// A value type as the container's templates name it: a reference or a const
// spelling (T&, const T, const T&, T&&, as forwarding code passes T) stands for
// the plain type.
template <typename T>
using MetaValueType = std::remove_cv_t<std::remove_reference_t<T>>;

// False for every T; holds a static_assert back until a template is used.
template <typename>
inline constexpr bool DEPENDENT_FALSE = false;

// The identity of a held value's type that is not one of the container's
// supported types (whose holders the library makes and reads). Such a type is
// named with typeid in the module that holds it, which therefore needs RTTI.
template <typename T>
const std::type_info &HeldTypeIdentity() {
#if defined(__cpp_rtti) || defined(__GXX_RTTI)
    return typeid(T);
#else
    static_assert(DEPENDENT_FALSE<T>,
                  "MediaLiteAny holds a type other than the container's supported types only in code "
                  "built with RTTI (-frtti); the supported types (SupportedMetaTypes) need none");
    return HeldTypeIdentity<T>();
#endif
}
}  // namespace detail

// Holder of exactly one value of any type, which hands it out only as that type.
// Its one member is the owning pointer to the held value's holder. Values of
// the container's supported types are stored and read inside the library,
// which makes and recognises their holders by its own type identities; other
// types are held by the including module's code and need RTTI there.
class MediaLiteAny {
public:
    // \cond INTERNAL
    // The held value behind its type identity.
    class DataHolder {
    public:
        virtual ~DataHolder() = default;
        // The identity of the held value's type.
        virtual const std::type_info &GetTypeInfo() const = 0;
    };

    // A held value of type T.
    template <typename T>
    class Holder : public DataHolder {
    public:
        // Holds a copy of value; a failing copy throws as T's copy does.
        explicit Holder(const T &value) : mValue(value) {}
        // Holds a value-initialised T, for a value copied in afterwards.
        Holder() : mValue() {}
        const std::type_info &GetTypeInfo() const override { return detail::HeldTypeIdentity<T>(); }
        T mValue;  // the value
    };
    // \endcond

    // An empty holder.
    MediaLiteAny() = default;
    // Releases the held value.
    ~MediaLiteAny() { delete mHolder; }
    MediaLiteAny(const MediaLiteAny &) = delete;
    MediaLiteAny &operator=(const MediaLiteAny &) = delete;

    // Replaces the held value by a copy of value: a value of the held type is
    // assigned in place (allocating nothing but what T's assignment does),
    // one of another type goes into a new holder. T may be spelled as a
    // reference or const; it stands for the plain type.
    // \param value the value to hold
    // \return true when a copy of value is held; false, with the old value
    // kept, when the holder or the copy cannot be allocated
    template <typename T>
    bool SetValue(const T &value);

    // Copies the held value into value when one of type T is held; otherwise
    // false with value untouched (also when the copy runs out of memory).
    // \param value receives the held value
    // \return true when value holds a copy of the held value
    template <typename T>
    bool GetValue(T &value) const;

private:
    // SetValue and GetValue of a supported type, in the library (defined there
    // for each), where holders carry the library's type identities.
    template <typename T>
    TALUVO_EXPORT bool StoreSupported(const T &value);
    template <typename T>
    TALUVO_EXPORT bool LoadSupported(T &value) const;

    // The stores and reads themselves: the including module's for a type it
    // holds of its own, the library's behind StoreSupported and LoadSupported.
    template <typename T>
    bool StoreHeld(const T &value) {
        if (mHolder != nullptr && IsSameTypeName(mHolder->GetTypeInfo(), detail::HeldTypeIdentity<T>())) {
            return CopyValue(value, static_cast<Holder<T> *>(mHolder)->mValue);
        }
        DataHolder *holder = NewHolder(value);  // before the old one goes: value may live there
        if (holder == nullptr) {
            return false;
        }
        delete mHolder;
        mHolder = holder;
        return true;
    }
    template <typename T>
    bool LoadHeld(T &value) const {
        if (mHolder == nullptr || !IsSameTypeName(mHolder->GetTypeInfo(), detail::HeldTypeIdentity<T>())) {
            return false;
        }
        return CopyValue(static_cast<const Holder<T> *>(mHolder)->mValue, value);
    }

    // A holder of a copy of value; null when memory runs out.
    template <typename T>
    static DataHolder *NewHolder(const T &value) {
        if constexpr (std::is_nothrow_copy_constructible_v<T>) {
            return new (std::nothrow) Holder<T>(value);
        } else {
            DataHolder *holder = nullptr;
            return UnlessOutOfMemory([&] { holder = new (std::nothrow) Holder<T>(value); }) ? holder
                                                                                            : nullptr;
        }
    }

    // to = from; false when the copy runs out of memory.
    template <typename T>
    static bool CopyValue(const T &from, T &to) {
        if constexpr (std::is_nothrow_copy_assignable_v<T>) {
            to = from;
            return true;
        } else {
            return UnlessOutOfMemory([&] { to = from; });
        }
    }
    // The same for a string, inside the library, where a failing copy is
    // caught whatever the caller's compiler flags.
    TALUVO_EXPORT static bool CopyValue(const std::string &from, std::string &to);

    // Runs copy, which may run out of memory only for a value type of the
    // caller's own; false when it did. Built without exceptions, such a
    // failure ends the program, as it does in the rest of the caller's code.
    template <typename Copy>
    static bool UnlessOutOfMemory(Copy copy) {
#if defined(__cpp_exceptions)
        try {
            copy();
            return true;
        } catch (const std::bad_alloc &) {
            return false;
        }
#else
        copy();
        return true;
#endif
    }

    // Places holders in the blocks of its items.
    friend class MediaMeta;

    DataHolder *mHolder = nullptr;  // owned; null when empty
};

// The holder's layout: its one pointer, first (a class of standard layout
// starts with its first member).
static_assert(sizeof(MediaLiteAny) == sizeof(void *) && std::is_standard_layout_v<MediaLiteAny>);

// Base of the reference-counted media objects; destroyed through a pointer to it.
class TALUVO_EXPORT MediaRefBase {
public:
    // Destroys the object, whatever its class.
    virtual ~MediaRefBase();
};

// The container: values of the supported types under text keys, each key
// keeping the type of its first value. Made only by Create and shared by
// pointer; used by one thread at a time.
class TALUVO_EXPORT MediaMeta : public MediaRefBase {
public:
    // A ratio value, such as a frame rate.
    struct Fraction {
        int32_t numerator = 0;    // the dividend
        int32_t denominator = 1;  // the divisor
    };

    // A rectangle value, such as a crop.
    struct Rect {
        int32_t left = 0;    // first column
        int32_t top = 0;     // first line
        int32_t width = 0;   // in pixels
        int32_t height = 0;  // in lines
    };

    // Base of the objects that a container can hold by shared pointer.
    class TALUVO_EXPORT MetaBase {
    public:
        // Destroys the object, whatever its class.
        virtual ~MetaBase();
    };

    // One entry: the type number of its value, an item-owned buffer (type 14)
    // and the holder of every other value.
    class TALUVO_EXPORT MetaItem {
    public:
        // An empty item whose shared pointer's deleter is Destroy, made in one
        // block with the pointer's ownership record; a pointer holding null
        // when memory is exhausted. Never throws.
        // \return the item, or a pointer holding null
        static std::shared_ptr<MetaItem> Create();
        // The deleter: releases the buffer of a type 14 item, then ends the
        // item, whose destructor releases the holder. The block goes when the
        // ownership record ends. Ignores null.
        // \param item an item that Create made, or null
        static void Destroy(MetaItem *item);

        MetaItem(const MetaItem &) = delete;
        MetaItem &operator=(const MetaItem &) = delete;

        int32_t type = META_TYPE_NONE;      // a MetaType number
        uint64_t size = 0;                  // bytes of buffer
        std::unique_ptr<uint8_t[]> buffer;  // the item-owned buffer (type 14)
        MediaLiteAny value;                 // every other value

    private:
        friend class MediaMeta;  // which makes items with room for a holder
        MetaItem() = default;
        virtual ~MetaItem();
    };

    // \cond INTERNAL
    // Key order that also compares stored keys with text views, so that a
    // lookup makes no string. The order is std::string_view's (unsigned
    // bytes; a prefix sorts first), compared inline eight bytes at a time
    // rather than by a call to memcmp for every node of a lookup (the
    // GetValue string rows of MediaMetaBench).
    struct KeyLess {
        using is_transparent = void;  // lookups by std::string_view
        // True when a sorts before b.
        bool operator()(std::string_view a, std::string_view b) const {
            const std::size_t common = a.size() < b.size() ? a.size() : b.size();
            if (common >= sizeof(uint64_t)) {
                for (std::size_t at = 0; at < common; at += sizeof(uint64_t)) {
                    // The last word ends at common: it may overlap the one
                    // before, whose bytes were equal.
                    const std::size_t from = at + sizeof(uint64_t) <= common ? at : common - sizeof(uint64_t);
                    const uint64_t x = Word(a.data() + from);
                    const uint64_t y = Word(b.data() + from);
                    if (x != y) {
                        return x < y;
                    }
                }
            } else {
                for (std::size_t at = 0; at < common; ++at) {
                    const auto x = static_cast<unsigned char>(a[at]);
                    const auto y = static_cast<unsigned char>(b[at]);
                    if (x != y) {
                        return x < y;
                    }
                }
            }
            return a.size() < b.size();
        }

    private:
        // The eight bytes at bytes as a number whose order is theirs.
        static uint64_t Word(const char *bytes) {
            uint64_t word;
            std::memcpy(&word, bytes, sizeof(word));
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
            word = __builtin_bswap64(word);
#endif
            return word;
        }
    };
    // Keys in byte order (unsigned bytes; a prefix sorts first).
    using ItemMap = std::map<std::string, std::shared_ptr<MetaItem>, KeyLess>;
    // \endcond

    // Position in a container's keys, in key order; valid while the container
    // is not changed.
    class TALUVO_EXPORT const_iterator {
    public:
        // Designates no position (what a failed begin() or end() returns); it
        // compares equal to the end position of any container.
        const_iterator() = default;

        // Moves to the next key; an iterator at the end or without a position
        // stays where it is.
        // \return this iterator
        const_iterator &operator++();
        // Compares two positions.
        // \param other the other iterator
        // \return false when both stand for the end (an iterator without a
        // position does) or for the same position of the same container
        bool operator!=(const const_iterator &other) const;
        // \return the key at this position; the empty text at the end
        const std::string &key() const;
        // \return the item at this position; an empty pointer at the end
        const std::shared_ptr<MetaItem> &value() const;
        // \return false for an iterator without a position
        bool IsValid() const { return mMap != nullptr; }

    private:
        friend class MediaMeta;
        const_iterator(const ItemMap *map, ItemMap::const_iterator pos) : mMap(map), mPos(pos) {}
        bool AtEnd() const { return mMap == nullptr || mPos == mMap->end(); }

        const ItemMap *mMap = nullptr;
        ItemMap::const_iterator mPos{};
    };

    // An empty container whose shared pointer's deleter is Destroy, made in one
    // block with the pointer's ownership record; a pointer holding null when
    // memory is exhausted. Never throws.
    // \return the container, or a pointer holding null
    static std::shared_ptr<MediaMeta> Create();
    // The deleter: releases the items, then ends the container, whose
    // destructor releases the end-iterator cache, the begin-iterator cache and
    // the map. The block goes when the ownership record ends. Ignores null.
    // \param meta a container that Create made, or null
    static void Destroy(MediaMeta *meta);

    MediaMeta(const MediaMeta &) = delete;
    MediaMeta &operator=(const MediaMeta &) = delete;

    // Looks key up. Allocates nothing.
    // \param key a terminated text, or null
    // \return true when key holds a value; false for a null key
    bool ContainsKey(const char *key) const;

    // Stores value under key. A key keeps the type of its first value: a value
    // of another type, an unsupported type or a null key give false. A key
    // that holds a value already gets the new one in place, allocating nothing
    // (but a longer string's text). T may be spelled as a reference or const
    // (T&, const T, const T&, T&&, as forwarding code passes it): it stands
    // for the plain type. Runs in the library for every supported type.
    // \param key a terminated text
    // \param value a value of one of the SupportedMetaTypes
    // \return true when value is stored
    template <typename T>
    bool SetValue(const char *key, const T &value);
    // The same for T spelled as an rvalue reference, with an rvalue value.
    // \param key a terminated text
    // \param value a value of one of the SupportedMetaTypes
    // \return true when value is stored
    template <typename T, std::enable_if_t<std::is_rvalue_reference_v<T>, int> = 0>
    bool SetValue(const char *key, const std::remove_reference_t<T> &value) {
        return SetValue<std::remove_reference_t<T>>(key, value);
    }

    // Reads the value of key as a T; false (value untouched) for a missing key,
    // a null key or another type. T may be spelled as a reference (T&, T&&):
    // it stands for the plain type. Allocates nothing but a string's text, and
    // runs in the library for every supported type.
    // \param key a terminated text
    // \param value receives the value
    // \return true when value holds the value of key
    template <typename T>
    bool GetValue(const char *key, T &value) const;

    // The number of the supported type whose identity matches type by name;
    // META_TYPE_NONE for an unsupported type.
    // \param type any type's identity
    // \return the type's number, or META_TYPE_NONE
    MetaType GetMetaType(const std::type_info &type) const;

    // A readable dump for logs, on one line: every key in iteration order, each
    // with its value's type name and value, as in
    //   {"media/height": int32 1080, "name": string "camera", "rate": fraction 30000/1001}
    // Integers are decimal, floats "%g", strings quoted (quotes, backslashes and
    // unprintable bytes escaped) and cut at 64 bytes with their full length
    // shown, a Rect "(left,top,width,height)", a void* in hexadecimal, a buffer
    // as its size, a held object as its type's name. Allocates the result and
    // a copy of each string value (the holder hands values out by copy); an
    // empty string when memory runs out, also when a string item was left
    // without a value by an earlier failed SetValue.
    // \return the dump, or the empty string
    std::string ToString() const noexcept;

    // \return the first key's position (the end for an empty container); an
    // iterator without a position when memory is exhausted
    const_iterator begin() const;
    // \return the position after the last key; an iterator without a position
    // when memory is exhausted
    const_iterator end() const;

private:
    // Enters a new item of type under key; null when memory runs out, with
    // nothing entered.
    MetaItem *AddItem(const char *key, MetaType type);
    // SetValue of a supported type, in the library (defined there for each).
    template <typename T>
    bool StoreValue(const char *key, const T &value);
    // Enters a new item under key holding a copy of value, whose holder lives
    // in the item's own block; false when memory runs out, with nothing
    // entered.
    template <typename T>
    bool AddItem(const char *key, const T &value);

    MediaMeta() = default;
    ~MediaMeta() override;

    ItemMap mItems;
    mutable std::shared_ptr<const_iterator> mBeginIterator;
    mutable std::shared_ptr<const_iterator> mEndIterator;
};

// Fraction and Rect reach other modules only through the typed accessors'
// templates, where the ABI baseline (tests/exports/taluvobase.abi) cannot see
// them: their layouts are pinned here.
static_assert(sizeof(MediaMeta::Fraction) == 8 && offsetof(MediaMeta::Fraction, numerator) == 0 &&
              offsetof(MediaMeta::Fraction, denominator) == 4);
static_assert(sizeof(MediaMeta::Rect) == 16 && offsetof(MediaMeta::Rect, left) == 0 &&
              offsetof(MediaMeta::Rect, top) == 4 && offsetof(MediaMeta::Rect, width) == 8 &&
              offsetof(MediaMeta::Rect, height) == 12);

// An item's layout: its virtual table pointer, then type, size, buffer and
// value (40 bytes on the 64-bit targets). With a virtual table the class is not
// of standard layout, where offsetof is conditionally supported: gcc and clang
// support it for classes without virtual bases, and only warn.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(MediaMeta::MetaItem, type) == sizeof(void *) &&
              offsetof(MediaMeta::MetaItem, size) == 2 * sizeof(void *) &&
              offsetof(MediaMeta::MetaItem, buffer) == 2 * sizeof(void *) + sizeof(uint64_t) &&
              offsetof(MediaMeta::MetaItem, value) == 3 * sizeof(void *) + sizeof(uint64_t) &&
              sizeof(MediaMeta::MetaItem) == 4 * sizeof(void *) + sizeof(uint64_t));
#pragma GCC diagnostic pop

// The supported-type table: each value type with its number, in lookup order.
// GetMetaType matches a run-time identity against it by name; the typed
// accessors, which know their type at compile time, take the number from it
// without a search.
template <typename T, MetaType N>
struct MetaTypeRow {
    using Type = T;                        // the value type
    static constexpr MetaType NUMBER = N;  // its number
};

// Every supported value type with its number, in lookup order.
using SupportedMetaTypes =
    std::tuple<MetaTypeRow<bool, META_TYPE_BOOL>, MetaTypeRow<signed char, META_TYPE_INT8>,
               MetaTypeRow<unsigned char, META_TYPE_UINT8>, MetaTypeRow<short, META_TYPE_INT16>,
               MetaTypeRow<unsigned short, META_TYPE_UINT16>, MetaTypeRow<int, META_TYPE_INT32>,
               MetaTypeRow<unsigned int, META_TYPE_UINT32>, MetaTypeRow<long, META_TYPE_INT64>,
               MetaTypeRow<unsigned long, META_TYPE_UINT64>, MetaTypeRow<float, META_TYPE_FLOAT>,
               MetaTypeRow<double, META_TYPE_DOUBLE>, MetaTypeRow<void *, META_TYPE_POINTER>,
               MetaTypeRow<std::string, META_TYPE_STRING>,
               MetaTypeRow<MediaMeta::Fraction, META_TYPE_FRACTION>,
               MetaTypeRow<MediaMeta::Rect, META_TYPE_RECT>,
               MetaTypeRow<std::shared_ptr<MediaMeta::MetaBase>, META_TYPE_OBJECT>>;

// The number of the first row whose type is T.
// \return the row's number; META_TYPE_NONE when no row's type is T
template <typename T, typename... Rows>
constexpr MetaType FirstMetaTypeOf(const std::tuple<Rows...> *) {
    MetaType number = META_TYPE_NONE;
    ((number = (number == META_TYPE_NONE && std::is_same_v<T, typename Rows::Type>) ? Rows::NUMBER : number),
     ...);
    return number;
}

// The number of T (META_TYPE_NONE when T is not supported).
template <typename T>
inline constexpr MetaType META_TYPE_OF = FirstMetaTypeOf<T>(static_cast<const SupportedMetaTypes *>(nullptr));

template <typename T>
bool MediaLiteAny::SetValue(const T &value) {
    using Value = detail::MetaValueType<T>;
    if constexpr (META_TYPE_OF<Value> != META_TYPE_NONE) {
        return StoreSupported<Value>(value);
    } else {
        return StoreHeld<Value>(value);
    }
}

template <typename T>
bool MediaLiteAny::GetValue(T &value) const {
    using Value = detail::MetaValueType<T>;
    static_assert(!std::is_const_v<std::remove_reference_t<T>>,
                  "GetValue<T> writes into value: T is not const");
    if constexpr (META_TYPE_OF<Value> != META_TYPE_NONE) {
        return LoadSupported<Value>(value);
    } else {
        return LoadHeld<Value>(value);
    }
}

template <typename T>
bool MediaMeta::SetValue(const char *key, const T &value) {
    using Value = detail::MetaValueType<T>;
    if constexpr (META_TYPE_OF<Value> == META_TYPE_NONE) {
        return false;
    } else {
        return key != nullptr && StoreValue<Value>(key, value);
    }
}

template <typename T>
bool MediaMeta::GetValue(const char *key, T &value) const {
    static_assert(!std::is_const_v<std::remove_reference_t<T>>,
                  "GetValue<T> writes into value: T is not const");
    if (key == nullptr) {
        return false;
    }
    auto found = mItems.find(std::string_view(key));
    if (found == mItems.end()) {
        VIDEO_LOG_WITH_TAG("MsgQueueThread", LOG_ERROR, "cannot find key %{public}s", key);
        return false;
    }
    constexpr MetaType type = META_TYPE_OF<detail::MetaValueType<T>>;
    if (type == META_TYPE_NONE || found->second->type != type) {
        return false;
    }
    return found->second->value.GetValue(value);  // in the library for a supported type
}

// Attribute keys that the codec's modules use in containers; their texts never
// change.
extern TALUVO_EXPORT const char *const MEDIA_ATTR_IS_QORV_SUPPORTED;      // "media/qorv-supported"
extern TALUVO_EXPORT const char *const MEDIA_ATTR_BUFFER_STORE_METADATA;  // "media/bufffer-store-metadata"
extern TALUVO_EXPORT const char *const MEDIA_ATTR_WIDTH;                  // "media/width"
extern TALUVO_EXPORT const char *const MEDIA_ATTR_HEIGHT;                 // "media/height"
extern TALUVO_EXPORT const char *const MEDIA_ATTR_VIDEO_COLOR_FORMAT;     // "media/color-format"
extern TALUVO_EXPORT const char *const MEDIA_ATTR_STRIDE;                 // "media/stride"
extern TALUVO_EXPORT const char *const MEDIA_ATTR_VIDEO_DRIVER_FD;        // "media/driver-fd"

}  // namespace Taluvo
}  // namespace Vendor

#endif
