// The release function stored beside an owning pointer to a polymorphic object.
#ifndef TALUVO_GENERIC_FACTORY_H
#define TALUVO_GENERIC_FACTORY_H

namespace Vendor {
namespace Taluvo {

template <typename T>
struct GenericFactory {
    // Deletes through T's virtual destructor; null is ignored.
    static void DestroyInstance(T *instance) { delete instance; }
};

}  // namespace Taluvo
}  // namespace Vendor

#endif
