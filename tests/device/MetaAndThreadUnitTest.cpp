// A module's own unit test of the library, as another part of the codec
// service writes it: built under the device's defaults (no exceptions, no type
// information) against the GoogleTest built the same way, in the device tree
// (the stand-in tree's round_trip part) and on a desktop
// (tests/install/module-unittest.sh).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "MediaMeta.h"
#include "MsgThread.h"

using Vendor::Taluvo::MEDIA_ATTR_WIDTH;
using Vendor::Taluvo::MediaMeta;
using Vendor::Taluvo::MsgThread;

namespace {

constexpr uint32_t MSG_DOUBLE_WIDTH = 1;

TEST(ModuleUnitTest, ContainerKeepsIntsAndStrings) {
    auto meta = MediaMeta::Create();
    ASSERT_NE(meta, nullptr);
    ASSERT_TRUE(meta->SetValue(MEDIA_ATTR_WIDTH, int32_t{1920}));
    ASSERT_TRUE(meta->SetValue("name", std::string("camera")));
    int32_t width = 0;
    std::string name;
    EXPECT_TRUE(meta->GetValue(MEDIA_ATTR_WIDTH, width));
    EXPECT_TRUE(meta->GetValue("name", name));
    EXPECT_EQ(width, 1920);
    EXPECT_EQ(name, "camera");
    // A key keeps the type of its first value.
    EXPECT_FALSE(meta->GetValue("name", width));

    std::string keys;
    for (auto it = meta->begin(); it != meta->end(); ++it) {
        keys += it.key() + ";";
    }
    EXPECT_EQ(keys, std::string(MEDIA_ATTR_WIDTH) + ";name;");
    EXPECT_NE(meta->ToString().find("string \"camera\""), std::string::npos) << meta->ToString();
}

TEST(ModuleUnitTest, SentMessageComesBackWithTheHandlersResult) {
    MsgThread thread;
    thread.RegisterHandler(MSG_DOUBLE_WIDTH, [](std::shared_ptr<MediaMeta> &meta) {
        int32_t width = 0;
        return meta->GetValue(MEDIA_ATTR_WIDTH, width) ? 2 * width : -1;
    });
    ASSERT_EQ(thread.CreatThread("ModuleUnitTest"), 0);
    auto request = MediaMeta::Create();
    ASSERT_NE(request, nullptr);
    ASSERT_TRUE(request->SetValue("msg", MSG_DOUBLE_WIDTH));
    ASSERT_TRUE(request->SetValue(MEDIA_ATTR_WIDTH, int32_t{640}));
    std::shared_ptr<MediaMeta> reply;
    EXPECT_EQ(thread.SendMsg(request, reply), 0);
    int32_t ret = 0;
    ASSERT_NE(reply, nullptr);
    EXPECT_TRUE(reply->GetValue("ret", ret));
    EXPECT_EQ(ret, 1280);
    EXPECT_EQ(thread.DestroyThread(), 0);
}

}  // namespace
