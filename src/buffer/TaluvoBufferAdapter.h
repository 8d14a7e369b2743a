// The codec service's common library, opened at run time: its four entry
// points as callables. A valid adapter has found the library and all four.
#ifndef TALUVO_BUFFER_ADAPTER_H
#define TALUVO_BUFFER_ADAPTER_H

#include <cstdint>
#include <functional>

#include "DLLWrapperBase.h"
#include "GraBufferProcessor.h"
#include "TaluvoBufferHandle.h"

namespace Vendor {
namespace Taluvo {

// File name the loader searches for on its library path.
inline constexpr const char *TALUVO_COMMON_LIBRARY = "libtaluvocommon.so";

// Entry points of the common library, by the names it exports them under.
using CreateTaluvoBufferFunc = TaluvoBufferBase *(MemMeta *meta);
using DestroyTaluvoBufferFunc = void(TaluvoBufferBase *buffer);
using ExtractPrivateBufferInfoFunc = int32_t(void *handle, BufferInfo *info);
using GetCommonFuncsFunc = void(CommonUtilsFuncsStru &funcs);

class TaluvoBufferAdapter : private DLLWrapperBase {
public:
    // Opens the library and resolves the entry points; silent, the outcome is
    // IsValid().
    TaluvoBufferAdapter();
    ~TaluvoBufferAdapter() override = default;

    using DLLWrapperBase::IsValid;

    std::function<CreateTaluvoBufferFunc> mCreateTaluvoBuffer;
    std::function<DestroyTaluvoBufferFunc> mDestroyTaluvoBuffer;
    std::function<ExtractPrivateBufferInfoFunc> mExtractPrivateBufferInfo;
    std::function<GetCommonFuncsFunc> mGetCommonFuncs;
};

}  // namespace Taluvo
}  // namespace Vendor

#endif
