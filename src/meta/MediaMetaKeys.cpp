// Texts of the attribute keys; the key texts are the codec modules' shared
// vocabulary and never change ("bufffer" included).
#include "MediaMeta.h"

namespace Vendor {
namespace Taluvo {

const char *const MEDIA_ATTR_IS_QORV_SUPPORTED = "media/qorv-supported";
const char *const MEDIA_ATTR_BUFFER_STORE_METADATA = "media/bufffer-store-metadata";
const char *const MEDIA_ATTR_WIDTH = "media/width";
const char *const MEDIA_ATTR_HEIGHT = "media/height";
const char *const MEDIA_ATTR_VIDEO_COLOR_FORMAT = "media/color-format";
const char *const MEDIA_ATTR_STRIDE = "media/stride";
const char *const MEDIA_ATTR_VIDEO_DRIVER_FD = "media/driver-fd";

}  // namespace Taluvo
}  // namespace Vendor
