#include "MetadataStore.h"

#include <sys/stat.h>

#include <array>
#include <cstring>
#include <map>
#include <tuple>

#include "SharedState.h"

namespace gralloc_standin {

namespace {

// A buffer: the device and inode of its open descriptor, or, for a record
// whose descriptor is no open file, the record's address.
struct BufferKey {
    dev_t device = 0;
    ino_t inode = 0;
    const BufferHandle *record = nullptr;

    bool operator<(const BufferKey &other) const {
        return std::tie(device, inode, record) < std::tie(other.device, other.inode, other.record);
    }
};

using Head = std::array<unsigned char, sizeof(BufferHandle)>;

Head HeadOf(const BufferHandle &handle) {
    Head head;
    std::memcpy(head.data(), &handle, head.size());
    return head;
}

struct BufferEntry {
    // The descriptor last seen naming the buffer; -1 for a record known by address.
    int fd = -1;
    // The head of a record known by address, as first seen.
    Head head{};
    std::map<unsigned int, std::vector<uint8_t>> metadata;
};

BufferKey KeyOf(const BufferHandle &handle) {
    struct stat file {};
    if (handle.fd >= 0 && fstat(handle.fd, &file) == 0) {
        return BufferKey{file.st_dev, file.st_ino, nullptr};
    }
    return BufferKey{0, 0, &handle};
}

// Whether the descriptor an entry last saw still names its buffer.
bool StillOpen(const BufferKey &key, const BufferEntry &entry) {
    struct stat file {};
    return fstat(entry.fd, &file) == 0 && file.st_dev == key.device && file.st_ino == key.inode;
}

class MetadataStore {
public:
    using Entries = std::map<BufferKey, BufferEntry>;

    // The entry of the handle's buffer; end() when it has none and make is false.
    Entries::iterator Find(const BufferHandle &handle, bool make) {
        const BufferKey key = KeyOf(handle);
        auto found = mEntries.find(key);
        if (found != mEntries.end() && key.record != nullptr && found->second.head != HeadOf(handle)) {
            mEntries.erase(found);  // another record now at a released record's address
            found = mEntries.end();
        }
        if (found == mEntries.end()) {
            if (!make) {
                return found;
            }
            DropReleasedBuffers();
            found = mEntries.emplace(key, BufferEntry{}).first;
            found->second.head = key.record != nullptr ? HeadOf(handle) : Head{};
        }
        if (key.record == nullptr) {
            found->second.fd = handle.fd;
        }
        return found;
    }

    Entries::iterator End() { return mEntries.end(); }
    void Erase(Entries::iterator entry) { mEntries.erase(entry); }

private:
    void DropReleasedBuffers() {
        for (auto it = mEntries.begin(); it != mEntries.end();) {
            it = it->first.record == nullptr && !StillOpen(it->first, it->second) ? mEntries.erase(it) : ++it;
        }
    }

    Entries mEntries;
};

template <typename Fn>
auto WithStore(Fn fn) {
    return WithSharedState<MetadataStore>(fn);
}

}  // namespace

std::optional<std::vector<uint8_t>> FindMetadata(const BufferHandle *handle, unsigned int key) {
    return WithStore([&](MetadataStore &store) -> std::optional<std::vector<uint8_t>> {
        const auto entry = store.Find(*handle, false);
        if (entry == store.End()) {
            return std::nullopt;
        }
        const auto bytes = entry->second.metadata.find(key);
        if (bytes == entry->second.metadata.end()) {
            return std::nullopt;
        }
        return bytes->second;
    });
}

void StoreMetadata(const BufferHandle *handle, unsigned int key, const std::vector<uint8_t> &value) {
    WithStore([&](MetadataStore &store) { store.Find(*handle, true)->second.metadata[key] = value; });
}

void EraseMetadata(const BufferHandle *handle, unsigned int key) {
    WithStore([&](MetadataStore &store) {
        const auto entry = store.Find(*handle, false);
        if (entry == store.End()) {
            return;
        }
        entry->second.metadata.erase(key);
        if (entry->second.metadata.empty()) {
            store.Erase(entry);
        }
    });
}

void ForgetMetadata(const BufferHandle *handle) {
    WithStore([&](MetadataStore &store) {
        const auto entry = store.Find(*handle, false);
        if (entry != store.End()) {
            store.Erase(entry);
        }
    });
}

}  // namespace gralloc_standin
