#define VIDEO_LOG_TAG "TALUVO"
#include "TaluvoBufferHandle.h"

#include <limits>
#include <new>

#include "GenericFactory.h"
#include "TaluvoBufferAdapter.h"
#include "TaluvoPrivateHandle.h"
#include "VideoLog.h"

namespace Vendor {
namespace Taluvo {

namespace {

// Size of an 8-bit YUV 4:2:0 frame: height lines of stride bytes, and half as
// much again for the chroma. False when the stride or height is negative or
// the size does not fit the handle's signed 32-bit size field: the hardware
// would write a whole frame into a buffer sized by a wrapped product.
bool FrameSize(int32_t stride, int32_t height, uint32_t &size) {
    if (stride < 0 || height < 0) {
        return false;
    }
    const uint64_t wide = static_cast<uint64_t>(height) * static_cast<uint64_t>(stride) * 3u / 2u;
    if (wide > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
        return false;
    }
    size = static_cast<uint32_t>(wide);
    return true;
}

// The non-zero constants and the placeholders that the buffer object's values
// replace, on a record that starts all zero.
void WriteFixedWords(TaluvoPrivateHandle &record) {
    record.fd = -1;
    record.reserveFds = TALUVO_PRIVATE_HANDLE_FDS;
    record.reserveInts = TALUVO_PRIVATE_HANDLE_INTS;
    record.reservedFd = -1;
    record.one64 = 1;
    record.magic = TALUVO_PRIVATE_HANDLE_MAGIC;
    record.minusOne84 = -1;
}

}  // namespace

std::shared_ptr<TaluvoBufferHandle> TaluvoBufferHandle::Create(const TaluvoBufferHandleInfo &info,
                                                               int createArg) {
    // Owned from here on, so that a failed Init releases what it obtained.
    std::shared_ptr<TaluvoBufferHandle> handle(new (std::nothrow) TaluvoBufferHandle(),
                                               &TaluvoBufferHandle::Destroy);
    if (handle == nullptr || handle->Init(info, createArg) != 0) {
        return nullptr;
    }
    return handle;
}

void TaluvoBufferHandle::Destroy(TaluvoBufferHandle *handle) {
    if (handle == nullptr) {
        return;
    }
    handle->Deinit();
    handle->mAdapter.reset();
    delete handle;
}

int32_t TaluvoBufferHandle::Init(const TaluvoBufferHandleInfo &info, int createArg) {
    uint32_t size = 0;
    if (!FrameSize(info.stride, info.height, size)) {
        VIDEO_LOGE("invalid buffer geometry: stride %{public}d, height %{public}d", info.stride, info.height);
        return -1;
    }
    // A second Init replaces the buffer instead of leaking the first one.
    Deinit();
    mWidth = info.width;
    mStride = info.stride;
    mHeight = info.height;
    mFormat = info.format;
    mSize = size;

    if (InitBufferAdapter() != 0) {
        VIDEO_LOGE("failed to get buffer adapter");
        return -1;
    }
    MemMeta meta{};
    meta.createArg = createArg;
    meta.size = mSize;
    meta.flag1 = info.flag1;
    meta.name = "not-used";
    meta.opt08 = 0;
    meta.optBC = 0;
    meta.opt00 = -1;
    mTaluvoBuffer = mAdapter->mCreateTaluvoBuffer(&meta);
    if (mTaluvoBuffer == nullptr) {
        VIDEO_LOGE("allocate taluvo buffer failed");
        return -1;
    }
    SetSharedBufferInfo();
    return 0;
}

int32_t TaluvoBufferHandle::InitBufferAdapter() {
    if (mAdapter != nullptr) {
        return 0;
    }
    auto *adapter = new (std::nothrow) TaluvoBufferAdapter();
    if (adapter == nullptr) {
        return -1;
    }
    if (!adapter->IsValid()) {
        GenericFactory<TaluvoBufferAdapter>::DestroyInstance(adapter);
        return -1;
    }
    mAdapter = AdapterPtr(adapter, &GenericFactory<TaluvoBufferAdapter>::DestroyInstance);
    return 0;
}

void TaluvoBufferHandle::SetSharedBufferInfo() {
    // Value-initialised: every word without a value of its own is zero.
    auto *record = new (std::nothrow) TaluvoPrivateHandle{};
    if (record == nullptr) {
        VIDEO_LOGE("failed to create private_handle_t");
        return;
    }
    WriteFixedWords(*record);
    // Asked in this order.
    record->fd = mTaluvoBuffer->GetFd();
    record->privateWord32 = mTaluvoBuffer->GetPrivateWord32();
    record->privateWord64 = mTaluvoBuffer->GetPrivateWord64();

    const uint32_t lumaSize = static_cast<uint32_t>(mHeight) * static_cast<uint32_t>(mStride);
    record->width = mWidth;
    record->stride = mStride;
    record->height = mHeight;
    record->size = static_cast<int32_t>(mSize);
    record->format = mFormat;
    record->stride3C = mStride;
    record->stride54 = mStride;
    record->stride58 = mStride;
    record->lumaSize5C = lumaSize;
    record->lumaSize60 = lumaSize;
    record->size80 = mSize;
    mBufferHandle = record;
}

void TaluvoBufferHandle::Deinit() {
    if (mTaluvoBuffer != nullptr) {
        mAdapter->mDestroyTaluvoBuffer(mTaluvoBuffer);
        mTaluvoBuffer = nullptr;
    }
    if (mBufferHandle != nullptr) {
        delete mBufferHandle;
        mBufferHandle = nullptr;
    }
}

BufferHandle *TaluvoBufferHandle::GetHandle() const {
    return reinterpret_cast<BufferHandle *>(mBufferHandle);
}

TaluvoBufferBase *TaluvoBufferHandle::GetTaluvoBuffer() const {
    return mTaluvoBuffer;
}

}  // namespace Taluvo
}  // namespace Vendor
