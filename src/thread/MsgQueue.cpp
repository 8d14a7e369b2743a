/*
 * Keeps message records in a singly linked chain of fixed-size blocks, so adding a record never
 * moves the others. The fill count of the back block lives with the caller as backEnd, and the
 * block's own end may lag behind it. Destruction runs only up to end, so the count must be synced
 * before Truncate or clear.
 */
#include <new>

#include "MsgThread.h"

namespace Vendor {
namespace Taluvo {

void MsgThread::MsgQueue::Block::EndFrom(uint32_t first) {
    for (uint32_t at = first; at < end; ++at) {
        At(at).~MsgInfo();
    }
    end = first;
}

MsgThread::MsgQueue::~MsgQueue() {
    clear();
}

// On false the record has not been moved from, so the caller may keep it and try again.
bool MsgThread::MsgQueue::PushBack(MsgInfo &&record, Block *&spare, uint32_t &backEnd) {
    if (mBack == nullptr || backEnd == Block::RECORDS) {
        Block *block = spare;
        if (block != nullptr) {
            spare = nullptr;
        } else {
            block = new (std::nothrow) Block;
            if (block == nullptr) {
                return false;
            }
        }
        block->end = 0;     // the records left in a spare block were all taken: nothing to end
        SyncBack(backEnd);  // full, and no longer the back
        (mBack != nullptr ? mBack->next : mFront) = block;
        mBack = block;
        backEnd = 0;
    }
    new (&mBack->At(backEnd)) MsgInfo(std::move(record));
    ++backEnd;
    return true;
}

// With blocks A, B, C and first at record 0 of B, C is freed, B is emptied and freed, and A
// becomes the back. The caller must then reread its backEnd.
void MsgThread::MsgQueue::Truncate(Iterator first) {
    Block *const kept = first.mBlock;
    if (kept == nullptr) {
        return;
    }
    Free(kept->next);
    kept->next = nullptr;
    kept->EndFrom(first.mAt);
    mBack = kept;
    if (kept->end != 0) {
        return;
    }
    // The kept block is left empty: it goes too, its predecessor is the back.
    Block *before = nullptr;
    for (Block *block = mFront; block != kept; block = block->next) {
        before = block;
    }
    (before != nullptr ? before->next : mFront) = nullptr;
    mBack = before;
    Free(kept);
}

// The detached chain keeps its records and passes to the caller. kept must be a block of this
// queue, or null to take them all.
MsgThread::MsgQueue::Block *MsgThread::MsgQueue::PopFrontBlocks(Block *kept) {
    Block *const first = mFront;
    if (first == kept) {
        return nullptr;
    }
    Block *last = first;
    while (last->next != kept) {
        last = last->next;
    }
    last->next = nullptr;
    mFront = kept;
    if (kept == nullptr) {
        mBack = nullptr;
    }
    return first;
}

void MsgThread::MsgQueue::swap(MsgQueue &other) noexcept {
    std::swap(mFront, other.mFront);
    std::swap(mBack, other.mBack);
}

void MsgThread::MsgQueue::clear() {
    Block *const front = mFront;
    mFront = nullptr;
    mBack = nullptr;
    Free(front);
}

void MsgThread::MsgQueue::Free(Block *first) {
    while (first != nullptr) {
        Block *const next = first->next;
        first->EndFrom(0);
        delete first;
        first = next;
    }
}

}  // namespace Taluvo
}  // namespace Vendor
