// IVF files for tests and benchmarks: the bytes built piece by piece, and a
// file holding them in a fresh temporary directory.
#ifndef TALUVO_TEST_IVF_TEST_FILE_H
#define TALUVO_TEST_IVF_TEST_FILE_H

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>

namespace TaluvoTest {

constexpr size_t IVF_FILE_HEADER_BYTES = 32;
constexpr size_t IVF_FRAME_HEADER_BYTES = 12;

// Every field of an IVF file header, for tests that look beyond the two the
// reader reads.
struct IvfHeaderFields {
    std::string signature = "DKIF";
    uint16_t version = 0;
    uint16_t headerLength = IVF_FILE_HEADER_BYTES;
    std::string fourcc = "VP90";
    uint16_t width = 1920;
    uint16_t height = 1080;
    uint32_t timeBaseRate = 30;
    uint32_t timeBaseScale = 1;
    uint32_t frameCount = 0;
};

class IvfBytes {
public:
    // The 32-byte file header; only signature and version matter to the reader.
    IvfBytes &FileHeader(const std::string &signature = "DKIF", uint16_t version = 0) {
        const size_t start = mBytes.size();
        mBytes += signature.substr(0, 4);
        PutLittleEndian(version, 2);
        PutLittleEndian(IVF_FILE_HEADER_BYTES, 2);
        mBytes += "TEST";
        mBytes.append(start + IVF_FILE_HEADER_BYTES - mBytes.size(), '\x5A');
        return *this;
    }

    IvfBytes &FileHeader(const IvfHeaderFields &fields) {
        mBytes += fields.signature.substr(0, 4);
        PutLittleEndian(fields.version, 2);
        PutLittleEndian(fields.headerLength, 2);
        mBytes += fields.fourcc.substr(0, 4);
        PutLittleEndian(fields.width, 2);
        PutLittleEndian(fields.height, 2);
        PutLittleEndian(fields.timeBaseRate, 4);
        PutLittleEndian(fields.timeBaseScale, 4);
        PutLittleEndian(fields.frameCount, 4);
        PutLittleEndian(0, 4);
        return *this;
    }

    IvfBytes &FrameHeader(uint32_t payloadSize, uint64_t timestamp = 0) {
        PutLittleEndian(payloadSize, 4);
        PutLittleEndian(timestamp, 8);
        return *this;
    }

    // A frame header and its payload, every byte of which is fill.
    IvfBytes &Frame(uint32_t payloadSize, char fill, uint64_t timestamp = 0) {
        FrameHeader(payloadSize, timestamp);
        mBytes.append(payloadSize, fill);
        return *this;
    }

    IvfBytes &Append(const std::string &bytes) {
        mBytes += bytes;
        return *this;
    }

    // Drops everything after the first size bytes.
    IvfBytes &CutTo(size_t size) {
        mBytes.resize(size);
        return *this;
    }

    size_t Size() const { return mBytes.size(); }
    const std::string &Bytes() const { return mBytes; }

private:
    void PutLittleEndian(uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            mBytes += static_cast<char>((value >> (8 * i)) & 0xFFu);
        }
    }

    std::string mBytes;
};

// A file with the given bytes in a temporary directory of its own, removed
// with the object.
class TempFile {
public:
    explicit TempFile(const std::string &bytes, const std::string &name = "stream.ivf") {
        std::string pattern = (std::filesystem::temp_directory_path() / "taluvo-ivf-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot make a temporary directory from " + pattern);
        }
        mDirectory = pattern;
        mPath = (std::filesystem::path(mDirectory) / name).string();
        std::ofstream(mPath, std::ios::binary) << bytes;
    }
    ~TempFile() {
        std::error_code ignored;
        std::filesystem::remove_all(mDirectory, ignored);
    }
    TempFile(const TempFile &) = delete;
    TempFile &operator=(const TempFile &) = delete;

    const std::string &Path() const { return mPath; }
    const std::string &Directory() const { return mDirectory; }

private:
    std::string mDirectory;
    std::string mPath;
};

}  // namespace TaluvoTest

#endif
