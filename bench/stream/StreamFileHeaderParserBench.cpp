// Walking an IVF file from the page cache with the reader, reading every
// payload as a caller does, against the floor of reading the same file front
// to back in 1 MiB blocks with the same stream class. Throughput is in
// bytes_per_second; the ratio reader/floor per frame size is the figure. Each
// runs with the stream's own buffer and with a 1 MiB one; the walk that skips
// its payloads shows what the reader itself costs, apart from the copy of the
// payloads out of the stream's buffer.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "IvfTestFile.h"
#include "StreamFileHeaderParser.h"

using TaluvoTest::IvfBytes;
using TaluvoTest::TempFile;
using Vendor::Taluvo::StreamFileHeaderParser;

namespace {

constexpr size_t FILE_BYTES = size_t{64} << 20;
constexpr size_t BLOCK_BYTES = size_t{1} << 20;

// Frames of sizes spread evenly around mean (half to one and a half times),
// filling about FILE_BYTES; made once per mean and read once into the cache.
const TempFile &CachedFile(uint32_t mean) {
    static std::unique_ptr<TempFile> files[2];
    std::unique_ptr<TempFile> &file = files[mean > 1000 ? 1 : 0];
    if (!file) {
        std::mt19937 random(mean);
        std::uniform_int_distribution<uint32_t> size(mean / 2, mean + mean / 2);
        IvfBytes bytes;
        bytes.FileHeader();
        for (uint64_t index = 0; bytes.Size() < FILE_BYTES; ++index) {
            bytes.Frame(size(random), static_cast<char>(index), index);
        }
        file = std::make_unique<TempFile>(bytes.Bytes());
    }
    return *file;
}

// The stream both walks use; streamBuffer 0 keeps the stream's own buffer.
void Open(std::ifstream &file, const std::string &path, std::vector<char> &streamBuffer) {
    if (!streamBuffer.empty()) {
        file.rdbuf()->pubsetbuf(streamBuffer.data(), static_cast<std::streamsize>(streamBuffer.size()));
    }
    file.open(path, std::ios::binary);
}

uint64_t ReadInBlocks(const std::string &path, std::vector<char> &streamBuffer, std::vector<char> &block) {
    std::ifstream file;
    Open(file, path, streamBuffer);
    uint64_t total = 0;
    while (file.read(block.data(), static_cast<std::streamsize>(block.size())) || file.gcount() > 0) {
        total += static_cast<uint64_t>(file.gcount());
    }
    return total;
}

// Reads a payload into the caller's buffer, as a decoder's feeder does.
void CopyPayload(std::ifstream &file, std::vector<char> &payload, int32_t length) {
    if (payload.size() < static_cast<size_t>(length)) {
        payload.resize(static_cast<size_t>(length));
    }
    file.read(payload.data(), length);
}

void SkipPayload(std::ifstream &file, std::vector<char> &, int32_t length) {
    file.ignore(length);
}

using PayloadAction = void (*)(std::ifstream &, std::vector<char> &, int32_t);

template <PayloadAction action>
uint64_t WalkWithReader(const std::string &path, std::vector<char> &streamBuffer,
                        std::vector<char> &payload) {
    std::ifstream file;
    Open(file, path, streamBuffer);
    uint64_t total = TaluvoTest::IVF_FILE_HEADER_BYTES;
    for (bool headerParsed = false;; headerParsed = true) {
        uint8_t endOfStream = 0;
        int32_t frameReady = 0;
        int32_t frameLength = 0;
        StreamFileHeaderParser::GetFrameInfo(file, endOfStream, frameReady, frameLength, headerParsed);
        if (frameReady == 0) {
            return total;
        }
        action(file, payload, frameLength);
        total += TaluvoTest::IVF_FRAME_HEADER_BYTES + static_cast<size_t>(frameLength);
    }
}

using Walk = uint64_t (*)(const std::string &, std::vector<char> &, std::vector<char> &);

// Arguments: mean frame size, stream buffer size (0: the stream's default).
void Run(benchmark::State &state, Walk walk) {
    const TempFile &file = CachedFile(static_cast<uint32_t>(state.range(0)));
    std::vector<char> streamBuffer(static_cast<size_t>(state.range(1)));
    std::vector<char> buffer(BLOCK_BYTES);
    uint64_t bytes = walk(file.Path(), streamBuffer, buffer);  // warms the page cache
    for (auto _ : state) {
        bytes = walk(file.Path(), streamBuffer, buffer);
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}

void BM_FloorBlocks(benchmark::State &state) {
    Run(state, ReadInBlocks);
}
void BM_ReaderWalk(benchmark::State &state) {
    Run(state, WalkWithReader<CopyPayload>);
}
void BM_ReaderSkip(benchmark::State &state) {
    Run(state, WalkWithReader<SkipPayload>);
}

void Arguments(benchmark::internal::Benchmark *bench) {
    bench->ArgNames({"meanFrame", "streamBuffer"});
    for (int64_t mean : {16384, 200}) {
        for (int64_t streamBuffer : {int64_t{0}, int64_t{1} << 20}) {
            bench->Args({mean, streamBuffer});
        }
    }
    bench->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_FloorBlocks)->Apply(Arguments);
BENCHMARK(BM_ReaderWalk)->Apply(Arguments);
BENCHMARK(BM_ReaderSkip)->Apply(Arguments);

}  // namespace

BENCHMARK_MAIN();
