// Codec buffer handles: a YUV 4:2:0 frame buffer whose memory comes from the
// codec service's common library (libtaluvocommon.so, opened at run time),
// presented as a platform BufferHandle in the allocator's private-handle layout.
#ifndef TALUVO_BUFFER_HANDLE_H
#define TALUVO_BUFFER_HANDLE_H

#include <buffer_handle.h>

#include <cstdint>
#include <memory>

#include "TaluvoExport.h"

namespace Vendor {
namespace Taluvo {

// What the caller asks for.
struct TaluvoBufferHandleInfo {
    int32_t width;   // in pixels
    int32_t stride;  // line pitch in bytes
    int32_t height;  // in lines
    int32_t format;  // pixel format number, passed through to the handle
    uint8_t flag0;   // not read here
    uint8_t flag1;   // passed through into the allocation's MemMeta
};

// The common library's buffer object. Both libraries must agree on its virtual
// table, which is exactly these four operations in this order. The common
// library's destroy entry releases the object, so there is no virtual
// destructor; the protected one keeps deletion through this type impossible.
class TaluvoBufferBase {
public:
    // The common library's own; never called here.
    virtual void Reserved() = 0;
    // The buffer's memory.
    // \return the descriptor of the buffer's memory
    virtual int32_t GetFd() = 0;
    // \return the value the common library keeps in the private handle at 0x7C
    virtual uint32_t GetPrivateWord32() = 0;
    // \return the value the common library keeps in the private handle at 0x68
    virtual uint64_t GetPrivateWord64() = 0;

    TaluvoBufferBase(const TaluvoBufferBase &) = delete;
    TaluvoBufferBase &operator=(const TaluvoBufferBase &) = delete;

protected:
    TaluvoBufferBase() = default;
    ~TaluvoBufferBase() = default;
};

// Utility record filled by the common library; only named here.
struct CommonUtilsFuncsStru;

class TaluvoBufferAdapter;
struct TaluvoPrivateHandle;

// One codec buffer with its own adapter of the common library (and so its own
// loader reference on it). Used by one thread at a time.
class TALUVO_EXPORT TaluvoBufferHandle {
public:
    // A ready handle, whose shared pointer's deleter is Destroy: the last owner
    // releases buffer, handle record and adapter. Otherwise, by failure:
    // - the handle object cannot be allocated: an empty pointer, not logged;
    // - Init fails (the geometry is refused, the common library cannot be
    //   used, or it gives no buffer): an empty pointer after Init's one error
    //   line, with everything Init obtained released;
    // - only the private handle record cannot be allocated: a handle whose
    //   GetHandle is null, after one error line;
    // - the shared pointer's ownership record cannot be allocated: the handle
    //   object is released and std::bad_alloc passes on to the caller, the
    //   standard out-of-memory failure (before the common library is opened).
    // \param info the buffer's geometry and format
    // \param createArg passed through into the allocation's MemMeta
    // \return the handle, or an empty pointer as above
    static std::shared_ptr<TaluvoBufferHandle> Create(const TaluvoBufferHandleInfo &info, int createArg);

    // Obtains the buffer. A buffer held from an earlier Init is released first
    // (unless the geometry is refused, which changes nothing).
    // \param info the buffer's geometry and format
    // \param createArg passed through into the allocation's MemMeta
    // \retval 0 the handle holds a buffer
    // \retval -1 the geometry does not fit, the common library cannot be used
    // or it gives no buffer (one error line)
    int32_t Init(const TaluvoBufferHandleInfo &info, int createArg);
    // Releases the buffer and the handle record; the common library stays open.
    void Deinit();

    // \return the private handle of the buffer, null when there is none
    BufferHandle *GetHandle() const;
    // \return the common library's buffer object, null when there is none
    TaluvoBufferBase *GetTaluvoBuffer() const;

    TaluvoBufferHandle(const TaluvoBufferHandle &) = delete;
    TaluvoBufferHandle &operator=(const TaluvoBufferHandle &) = delete;

private:
    using AdapterPtr = std::unique_ptr<TaluvoBufferAdapter, void (*)(TaluvoBufferAdapter *)>;

    TaluvoBufferHandle() = default;
    ~TaluvoBufferHandle() = default;

    TALUVO_HIDDEN static void Destroy(TaluvoBufferHandle *handle);
    TALUVO_HIDDEN int32_t InitBufferAdapter();
    TALUVO_HIDDEN void SetSharedBufferInfo();

    AdapterPtr mAdapter{nullptr, nullptr};
    TaluvoBufferBase *mTaluvoBuffer = nullptr;
    TaluvoPrivateHandle *mBufferHandle = nullptr;
    int32_t mStride = 0;
    int32_t mWidth = 0;
    int32_t mHeight = 0;
    int32_t mFormat = 0;
    uint32_t mSize = 0;
};

}  // namespace Taluvo
}  // namespace Vendor

#endif
