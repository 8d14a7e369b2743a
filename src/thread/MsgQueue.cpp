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

bool MsgThread::MsgQueue::PushBack(MsgInfo &&record, Block *&spare) {
    if (mBack == nullptr || mBack->end == Block::RECORDS) {
        Block *block = spare;
        if (block != nullptr) {
            spare = nullptr;
        } else {
            block = new (std::nothrow) Block;
            if (block == nullptr) {
                return false;
            }
        }
        block->next = nullptr;
        block->end = 0;
        (mBack != nullptr ? mBack->next : mFront) = block;
        mBack = block;
    }
    new (&mBack->At(mBack->end)) MsgInfo(std::move(record));
    ++mBack->end;
    return true;
}

void MsgThread::MsgQueue::Truncate(Iterator first) {
    Block *const kept = first.mBlock;
    if (kept == nullptr) {
        return;
    }
    Block *rest = kept->next;
    kept->next = nullptr;
    while (rest != nullptr) {
        Block *const next = rest->next;
        Free(rest);
        rest = next;
    }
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

MsgThread::MsgQueue::Block *MsgThread::MsgQueue::PopFrontBlock() {
    Block *const block = mFront;
    block->EndFrom(0);
    mFront = block->next;
    if (mFront == nullptr) {
        mBack = nullptr;
    }
    return block;
}

void MsgThread::MsgQueue::swap(MsgQueue &other) noexcept {
    std::swap(mFront, other.mFront);
    std::swap(mBack, other.mBack);
}

void MsgThread::MsgQueue::clear() {
    while (mFront != nullptr) {
        Free(PopFrontBlock());
    }
}

void MsgThread::MsgQueue::Free(Block *block) {
    if (block != nullptr) {
        block->EndFrom(0);
        delete block;
    }
}

}  // namespace Taluvo
}  // namespace Vendor
