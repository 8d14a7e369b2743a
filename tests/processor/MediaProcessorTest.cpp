// Runs in its own program, so every class here is created, called, cast and
// destroyed across the boundary of the shared library.
#include "MediaProcessor.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "AllocHooks.h"

using namespace Vendor::Taluvo;

namespace {

using Factory = std::function<std::unique_ptr<MediaProcessorBase>()>;

// Wraps construction in a common function type, so one loop can make a fresh object of each class
// and own it through the base.
template <typename T>
Factory Make() {
    return [] { return std::unique_ptr<MediaProcessorBase>(new T()); };
}

struct ProcessorCase {
    const char *name;
    Factory make;
    // A reference is enough, because type_info objects live until the program ends.
    const std::type_info &type;
    bool isCopybit;
    bool isHdr2Sdr;
    bool isAisr;
};

// The flags state which dynamic_casts must succeed. MediaProcessorHdr2Sdr is also a
// MediaProcessorCopybit, so it has two of them set.
const std::vector<ProcessorCase> &Processors() {
    static const std::vector<ProcessorCase> cases = {
        {"MediaProcessorCopybit", Make<MediaProcessorCopybit>(), typeid(MediaProcessorCopybit), true, false,
         false},
        {"MediaProcessorHdr2Sdr", Make<MediaProcessorHdr2Sdr>(), typeid(MediaProcessorHdr2Sdr), true, true,
         false},
        {"MediaProcessorAISR", Make<MediaProcessorAISR>(), typeid(MediaProcessorAISR), false, false, true},
    };
    return cases;
}

// Reads the fields a processor keeps for the classes derived from it.
class CopybitProbe : public MediaProcessorCopybit {
public:
    // Besides the starting values this checks that the field addresses rise in the listed order,
    // since derived classes compiled separately rely on that layout.
    void ExpectInitialFieldsInOrder() const {
        EXPECT_EQ(mInputFd, -1);
        EXPECT_EQ(mInputHandle, 0u);
        EXPECT_EQ(mName, "Taluvo");
        EXPECT_EQ(mOutputFd, -1);
        EXPECT_EQ(mOutputHandle, 0u);
        const void *fields[] = {&mInputFd, &mInputHandle, &mName, &mOutputFd, &mOutputHandle};
        for (size_t i = 1; i < std::size(fields); ++i) {
            EXPECT_LT(fields[i - 1], fields[i]) << "field " << i;
        }
    }
};

// Deriving gives the test access to algoName, which the outside cannot read.
class AisrProbe : public MediaProcessorAISR {
public:
    const std::string &AlgoName() const { return algoName; }
};

TEST(MediaProcessorTest, CopybitStartsWithItsFiveFieldsInOrder) {
    CopybitProbe probe;
    probe.ExpectInitialFieldsInOrder();
    probe.Dump(3u);
    probe.ExpectInitialFieldsInOrder();
}

TEST(MediaProcessorTest, EveryOperationSucceedsInAnyOrderWithoutTouchingBuffers) {
    const FormatConvertParam convert;
    const CropScaleInfo crop;
    AlgoInstanceParam algo;
    algo.algoName = "sr";
    for (const ProcessorCase &c : Processors()) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<MediaProcessorBase> processor = c.make();
        const std::vector<unsigned char> input(64, 0x11);
        std::vector<unsigned char> output(64, 0x22);
        // The first round tears down and processes before any Init, the second does so after one,
        // so both orders are covered.
        for (int round = 0; round < 2; ++round) {
            processor->Deinit();
            processor->DestroyAlgorithmInstance();
            EXPECT_EQ(processor->Process(convert, nullptr, nullptr), 0);
            EXPECT_EQ(processor->Process(crop, nullptr, nullptr), 0);
            EXPECT_EQ(processor->Process(convert, input.data(), output.data()), 0);
            EXPECT_EQ(processor->Process(crop, input.data(), output.data()), 0);
            EXPECT_EQ(processor->Init(), 0);
            EXPECT_EQ(processor->CreateAlgorithmInstance(algo), 0);
        }
        // The different fill bytes show that neither buffer was written, although each call
        // returned 0.
        EXPECT_EQ(input, std::vector<unsigned char>(64, 0x11));
        EXPECT_EQ(output, std::vector<unsigned char>(64, 0x22));
    }
}

TEST(MediaProcessorTest, DynamicCastAndTypeidWorkAcrossTheLibrary) {
    for (const ProcessorCase &c : Processors()) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<MediaProcessorBase> processor = c.make();
        const MediaProcessorBase &object = *processor;
        // Applied to a reference to a polymorphic base, typeid yields the type of the actual
        // object.
        EXPECT_TRUE(typeid(object) == c.type);
        EXPECT_EQ(dynamic_cast<MediaProcessorCopybit *>(processor.get()) != nullptr, c.isCopybit);
        EXPECT_EQ(dynamic_cast<MediaProcessorHdr2Sdr *>(processor.get()) != nullptr, c.isHdr2Sdr);
        EXPECT_EQ(dynamic_cast<MediaProcessorAISR *>(processor.get()) != nullptr, c.isAisr);
    }
}

TEST(MediaProcessorTest, ClassesExportTheirVirtualTablesAndTypeInformation) {
    for (const ProcessorCase &c : Processors()) {
        // Builds the Itanium-mangled nested name, in which each part follows its length:
        // MediaProcessorAISR has 18 letters and gives N6Vendor6Taluvo18MediaProcessorAISRE. The
        // prefixes _ZTV and _ZTI then name its virtual table and type information.
        const std::string nested = "N6Vendor6Taluvo" + std::to_string(std::strlen(c.name)) + c.name + "E";
        EXPECT_NE(dlsym(RTLD_DEFAULT, ("_ZTV" + nested).c_str()), nullptr) << c.name;
        EXPECT_NE(dlsym(RTLD_DEFAULT, ("_ZTI" + nested).c_str()), nullptr) << c.name;
    }
}

// Virtual-table slot of a pointer to a virtual member function, as the
// Itanium C++ ABI (and its Arm variant) represents it.
template <typename MemberFunction>
size_t VirtualSlot(MemberFunction function) {
    struct {
        uintptr_t ptr;
        ptrdiff_t adj;
    } raw;
    static_assert(sizeof(function) == sizeof(raw));
    // The bytes are copied because a member function pointer cannot be cast to an integer.
    std::memcpy(&raw, &function, sizeof(raw));
#if defined(__aarch64__) || defined(__arm__)
    // On Arm ptr is the plain table offset, as the virtual flag sits in adj. Elsewhere ptr is the
    // offset plus 1. With 8-byte pointers, slot 2 is 16 here and 17 there.
    return raw.ptr / sizeof(void *);
#else
    return (raw.ptr - 1) / sizeof(void *);
#endif
}

TEST(MediaProcessorTest, VirtualOperationsKeepTheirSlots) {
    using ProcessConvert = int32_t (MediaProcessorBase::*)(const FormatConvertParam &, const void *, void *);
    using ProcessCrop = int32_t (MediaProcessorBase::*)(const CropScaleInfo &, const void *, void *);
    // Callers compiled earlier call by slot number, so a virtual function inserted before or among
    // these would send them to the wrong one.
    EXPECT_EQ(VirtualSlot(&MediaProcessorBase::Init), 0u);
    // Process is overloaded, and the cast selects which overload is meant.
    EXPECT_EQ(VirtualSlot(static_cast<ProcessConvert>(&MediaProcessorBase::Process)), 1u);
    EXPECT_EQ(VirtualSlot(static_cast<ProcessCrop>(&MediaProcessorBase::Process)), 2u);
    EXPECT_EQ(VirtualSlot(&MediaProcessorBase::Deinit), 3u);
    EXPECT_EQ(VirtualSlot(&MediaProcessorBase::CreateAlgorithmInstance), 4u);
    EXPECT_EQ(VirtualSlot(&MediaProcessorBase::DestroyAlgorithmInstance), 5u);
}

TEST(MediaProcessorTest, AisrKeepsTheWholeAlgorithmTextUntilReplaced) {
    auto owned = std::make_unique<AisrProbe>();
    AisrProbe &aisr = *owned;
    AlgoInstanceParam first;
    // 100 characters exceed the small-string buffer of common standard libraries, so the text
    // needs heap memory that must be released.
    first.algoName = std::string(100, 'n');
    EXPECT_EQ(aisr.CreateAlgorithmInstance(first), 0);
    // Clearing the source proves that the processor holds its own copy.
    first.algoName.clear();
    EXPECT_EQ(aisr.AlgoName(), std::string(100, 'n'));
    aisr.DestroyAlgorithmInstance();
    EXPECT_EQ(aisr.AlgoName(), std::string(100, 'n'));

    AlgoInstanceParam second;
    second.algoName = std::string(120, 's');
    EXPECT_EQ(aisr.CreateAlgorithmInstance(second), 0);
    EXPECT_EQ(aisr.AlgoName(), second.algoName);
    // Released through the base: a missing release is a leak under
    // AddressSanitizer, a non-virtual destructor a size mismatch.
    std::unique_ptr<MediaProcessorBase> base(owned.release());
    base.reset();
}

TEST(MediaProcessorTest, AisrKeepsItsTextWhenTheCopyCannotBeAllocated) {
    AisrProbe aisr;
    AlgoInstanceParam first;
    first.algoName = std::string(100, 'n');
    ASSERT_EQ(aisr.CreateAlgorithmInstance(first), 0);
    AlgoInstanceParam longer;
    longer.algoName = std::string(200, 'x');
    // Armed only after both texts are built, so the allocation that fails is the one inside
    // CreateAlgorithmInstance. The 200 characters do not fit the room held for 100, which forces
    // that allocation.
    TaluvoTest::FailNthAllocation(1);
    EXPECT_EQ(aisr.CreateAlgorithmInstance(longer), -1);
    EXPECT_TRUE(TaluvoTest::InjectedFailureHappened());
    // Injection ends before the comparison, so later allocations succeed again.
    TaluvoTest::StopFailing();
    EXPECT_EQ(aisr.AlgoName(), first.algoName);
}

// An HDR-to-SDR processor whose Copybit text lives on the heap, so that
// AddressSanitizer sees whether destruction through the base releases it.
class Hdr2SdrProbe : public MediaProcessorHdr2Sdr {
public:
    Hdr2SdrProbe() { mName.assign(100, 't'); }
};

TEST(MediaProcessorTest, Hdr2SdrReleasesItsCopybitTextThroughTheBase) {
    std::unique_ptr<MediaProcessorBase> base(new Hdr2SdrProbe());
    // The cast reaches Dump, which is called on the Copybit part, while ownership stays with the
    // base pointer.
    auto *copybit = dynamic_cast<MediaProcessorCopybit *>(base.get());
    ASSERT_NE(copybit, nullptr);
    copybit->Dump(0u);
    base.reset();
}

}  // namespace
